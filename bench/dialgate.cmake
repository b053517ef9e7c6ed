# Dialgate's start-up until its dialog is first shown (Qt offscreen), as a ratio to a bare Qt
# dialog program measured in the same run.
find_package(Qt6 COMPONENTS Widgets QUIET)
if(Qt6Widgets_FOUND AND TARGET zorvex_ui_qt)
  add_executable(bare_qt_dialog dialgate/bare_qt_dialog.cpp)
  target_link_libraries(bare_qt_dialog PRIVATE Qt6::Widgets)
  zorvex_add_bench(dialgate_startup_bench SOURCES dialgate/startup_bench.cpp LIBS zorvex_core)
  add_dependencies(dialgate_startup_bench bare_qt_dialog Dialgate DialgateKeypad zorvex_ui_qt
                   zorvex_data)
  target_compile_definitions(dialgate_startup_bench PRIVATE
    BARE_QT_DIALOG="$<TARGET_FILE:bare_qt_dialog>"
    DIALGATE_TOUCH_PROGRAM="$<TARGET_FILE:Dialgate>"
    DIALGATE_KEYPAD_PROGRAM="$<TARGET_FILE:DialgateKeypad>")
endif()
