# The window system: the model and the headless renderer go into the platform library; the Qt
# renderer is its own library, loaded only by processes that show windows on a display.
target_sources(zorvex_platform PRIVATE
  ui/button.cpp
  ui/combo_box.cpp
  ui/common_controls.cpp
  ui/control_actions.cpp
  ui/control_panel.cpp
  ui/control_parts.cpp
  ui/dialogs.cpp
  ui/dump.cpp
  ui/edit.cpp
  ui/gdi.cpp
  ui/gif_image.cpp
  ui/headless_renderer.cpp
  ui/list_box.cpp
  ui/menu_bar.cpp
  ui/module_resources.cpp
  ui/property_sheet.cpp
  ui/message_loop.cpp
  ui/shell.cpp
  ui/static_control.cpp
  ui/up_down.cpp
  ui/user_actions.cpp
  ui/window_manager.cpp
)
target_sources(zorvex_platform PRIVATE
  ui/process_ui.cpp
  ui/renderer_choice.cpp
  ui/run_dir_windows.cpp
  ui/ui_protocol.cpp
  ui/ui_requests.cpp
  ui/ui_server.cpp
)
target_link_libraries(zorvex_platform PRIVATE ${CMAKE_DL_LIBS})
add_subdirectory(${CMAKE_CURRENT_SOURCE_DIR}/ui/qt ${CMAKE_CURRENT_BINARY_DIR}/ui-qt)
