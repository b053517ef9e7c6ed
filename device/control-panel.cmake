# The control panel: lists the applets of "\Windows\" and opens one. Its logic is a library of
# its own so that tests drive it headless.
add_library(zorvex_control_panel_logic STATIC control-panel/control_panel.cpp)
target_link_libraries(zorvex_control_panel_logic PUBLIC zorvex_core zorvex_ui)

add_executable(zorvex-control-panel control-panel/main.cpp)
target_link_libraries(zorvex-control-panel PRIVATE zorvex_control_panel_logic)
if(TARGET zorvex_ui_qt)
  add_dependencies(zorvex-control-panel zorvex_ui_qt)
endif()
