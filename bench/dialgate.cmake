# Dialgate's start-up until its dialog's first frame (Qt offscreen), as a ratio to a bare Qt
# dialog program, the two run in interleaved pairs.
find_package(Qt6 COMPONENTS Widgets QUIET)
if(Qt6Widgets_FOUND AND TARGET zorvex_ui_qt)
  add_executable(bare_qt_dialog dialgate/bare_qt_dialog.cpp)
  target_link_libraries(bare_qt_dialog PRIVATE Qt6::Widgets)
  add_executable(dialgate_startup_bench dialgate/startup_bench.cpp)
  target_link_libraries(dialgate_startup_bench PRIVATE zorvex_core)
  add_dependencies(dialgate_startup_bench bare_qt_dialog Dialgate DialgateKeypad zorvex_ui_qt
                   zorvex_data)
  target_compile_definitions(dialgate_startup_bench PRIVATE
    ZORVEX_BUILD_DIR="${CMAKE_BINARY_DIR}"
    BARE_QT_DIALOG="$<TARGET_FILE:bare_qt_dialog>"
    DIALGATE_TOUCH_PROGRAM="$<TARGET_FILE:Dialgate>"
    DIALGATE_KEYPAD_PROGRAM="$<TARGET_FILE:DialgateKeypad>")
endif()
