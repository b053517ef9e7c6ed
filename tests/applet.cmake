# The settings applet: its class library, forms and property sheet on the headless window
# system, the control-panel entry, and the control panel.
zorvex_add_test(applet_test
  SOURCES applet/cstring_test.cpp applet/containers_test.cpp applet/reg_key_test.cpp
          applet/forms_test.cpp applet/cpl_test.cpp applet/form_stack_test.cpp
          applet/controls_test.cpp
          applet/general_page_test.cpp
          applet/card_settings_test.cpp applet/sequence_editor_test.cpp support/fake_telephony.cpp
  LIBS zorvex_applet SQLite::SQLite3)

# `zorvex-device settings` and `ui` on a headless device with the real control panel; the
# sheet's OK against a tool that changed the profiles meanwhile.
zorvex_add_test(applet_process_test
  SOURCES applet/settings_process_test.cpp support/temp_device.cpp
          applet/card_settings_process_test.cpp applet/ok_process_test.cpp
  LIBS zorvex_core)
add_dependencies(applet_process_test zorvex-device zorvex-control-panel ZorvexCpl zorvex-data)
target_compile_definitions(applet_process_test PRIVATE
  ZORVEX_DEVICE_TOOL="$<TARGET_FILE:zorvex-device>"
  ZORVEX_DATA_TOOL="$<TARGET_FILE:zorvex-data>"
  ZORVEX_CPL_FILE="$<TARGET_FILE:ZorvexCpl>"
  ZORVEX_CONTROL_PANEL="$<TARGET_FILE:zorvex-control-panel>")

# Pictures of the sheet drawn by the Qt renderer (offscreen), when it is built.
if(TARGET zorvex_ui_qt)
  zorvex_add_test(applet_screenshot_test
    SOURCES applet/screenshot_test.cpp
    LIBS zorvex_applet)
  add_dependencies(applet_screenshot_test zorvex_ui_qt)
endif()

# The Phone settings, Update and About pages with the update's dialogs, on fakes.
zorvex_add_test(applet_pages_update_test
  SOURCES applet/phone_about_test.cpp
          applet/update_page_test.cpp
  LIBS zorvex_applet zorvex_update)

# The Update page with the real programs: the sheet driven through `zorvex-device ui`, the
# installed update tool against a local server, then a card call through the new provider.
zorvex_add_test(applet_update_process_test
  SOURCES applet/update_process_test.cpp applet/set_up_card_process_test.cpp
          update/loopback_server.cpp
  LIBS zorvex_core)
add_dependencies(applet_update_process_test zorvex-device zorvex-control-panel zorvex-phone
                 zorvex-services zorvex-data zorvex_package zorvex_update_demo)

# The settings on a headless device with the real programs, driven through `zorvex-device ui`:
# the location kept at OK, the access number's comment, Detect on shared dialing codes, and a
# second opening that brings the sheet before the phone application.
zorvex_add_test(applet_settings_device_test
  SOURCES applet/settings_device_process_test.cpp
  LIBS zorvex_core)
add_dependencies(applet_settings_device_test zorvex-device zorvex-control-panel zorvex-phone
                 zorvex-services zorvex-phone-app zorvex-data zorvex_package)
