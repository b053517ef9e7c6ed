# The settings' start-up: `zorvex-device settings` until the sheet's first frame (Qt
# offscreen), as a ratio to a bare Qt five-tab sheet, the two started in interleaved rounds.
find_package(Qt6 COMPONENTS Widgets QUIET)
if(Qt6Widgets_FOUND AND TARGET zorvex_ui_qt)
  add_executable(bare_qt_sheet settings/bare_qt_sheet.cpp)
  target_link_libraries(bare_qt_sheet PRIVATE Qt6::Widgets)
  add_executable(settings_startup_bench settings/startup_bench.cpp)
  target_link_libraries(settings_startup_bench PRIVATE zorvex_platform)
  add_dependencies(settings_startup_bench bare_qt_sheet zorvex-device zorvex-control-panel
                   zorvex-data zorvex_package zorvex_ui_qt)
  target_compile_definitions(settings_startup_bench PRIVATE
    ZORVEX_BUILD_DIR="${CMAKE_BINARY_DIR}" BARE_QT_SHEET="$<TARGET_FILE:bare_qt_sheet>")
endif()
