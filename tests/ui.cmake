# The window system: model and headless renderer, the cross-process request socket, the Qt
# renderer (offscreen), and zorvex-device ui.
zorvex_add_test(ui_test
  SOURCES ui/demo_dialog.cpp ui/controls_test.cpp ui/dialog_test.cpp
  LIBS zorvex_ui)

# A tiny program showing the demo dialog, for the tests that need a second process.
add_executable(ui_test_app ui/test_app.cpp ui/demo_dialog.cpp)
target_link_libraries(ui_test_app PRIVATE zorvex_ui)
zorvex_add_test(ui_process_test
  SOURCES ui/process_test.cpp
  LIBS zorvex_ui)
add_dependencies(ui_process_test ui_test_app zorvex-device)

# The Qt renderer, offscreen; it loads the renderer library the way a program does.
if(TARGET zorvex_ui_qt)
  zorvex_add_test(ui_qt_test
    SOURCES ui/qt_smoke_test.cpp ui/demo_dialog.cpp
    LIBS zorvex_ui)
  add_dependencies(ui_qt_test zorvex_ui_qt)
endif()
