# The call-time dialog: both builds driven on fakes (headless windows, manual clock, registry,
# files, phone and telephony in memory), and the two programs as real processes.
zorvex_add_test(dialgate_test
  SOURCES dialgate/dialgate_fixture.cpp dialgate/touch_dialog_test.cpp
          dialgate/keypad_dialog_test.cpp support/fake_telephony.cpp
  LIBS zorvex_dialgate_logic zorvex_fake_phone)

zorvex_add_test(dialgate_program_test
  SOURCES dialgate/program_test.cpp support/temp_device.cpp
  LIBS zorvex_core zorvex_ui)
add_dependencies(dialgate_program_test Dialgate DialgateKeypad)
target_compile_definitions(dialgate_program_test PRIVATE
  DIALGATE_TOUCH_PROGRAM="$<TARGET_FILE:Dialgate>"
  DIALGATE_KEYPAD_PROGRAM="$<TARGET_FILE:DialgateKeypad>")

# Pictures of both builds drawn by the Qt renderer (offscreen), when it is built.
if(TARGET zorvex_ui_qt)
  zorvex_add_test(dialgate_screenshot_test
    SOURCES dialgate/screenshot_test.cpp
    LIBS zorvex_dialgate_logic zorvex_fake_phone)
  add_dependencies(dialgate_screenshot_test zorvex_ui_qt zorvex_data)
endif()

# A call whose country cannot be found out, with the real programs on a headless device.
zorvex_add_test(dialgate_device_test
  SOURCES dialgate/unknown_destination_process_test.cpp
  LIBS zorvex_core)
add_dependencies(dialgate_device_test zorvex-device zorvex-phone zorvex-services zorvex-data
                 zorvex_package)
