# The phone application: its window logic is a library of its own so that tests drive it
# headless on fakes; the program binds the device's phone, call log, registry and libraries.
add_library(zorvex_phone_app_logic STATIC
  phone-app/menu_extensions.cpp
  phone-app/phone_app.cpp
)
target_link_libraries(zorvex_phone_app_logic PUBLIC zorvex_core zorvex_ui)

add_executable(zorvex-phone-app phone-app/main.cpp)
target_link_libraries(zorvex-phone-app PRIVATE zorvex_phone_app_logic)
# Draws with Qt when a display is there: the renderer library must be built with it.
if(TARGET zorvex_ui_qt)
  add_dependencies(zorvex-phone-app zorvex_ui_qt)
endif()

# zorvex-run: the whole phone from one command (./zorvex run).
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/zorvex-run ${CMAKE_BINARY_DIR}/bin/zorvex-run COPYONLY)
