# The phone platform: processes and libraries, call log, the radio, call placement, call-log
# cleanup; and the real phone program on a temporary device.

# FakePhone: the phone program's radio on a ManualClock, for every area's tests.
add_library(zorvex_fake_phone STATIC support/fake_phone.cpp)
target_link_libraries(zorvex_fake_phone PUBLIC zorvex_phone_radio zorvex_core)

# A program and a library to install into a test device.
add_executable(zorvex_test_program platform/process/test_program.cpp)
add_library(zorvex_test_library MODULE platform/process/test_library.cpp)

zorvex_add_test(phone_test
  SOURCES device/phone/radio_test.cpp dialgate/place_call_test.cpp service/calllog_cleanup_test.cpp
          platform/calllog/calllog_sqlite_test.cpp
  LIBS zorvex_fake_phone zorvex_dialgate_logic zorvex_service_logic)

zorvex_add_test(phone_process_test
  SOURCES platform/process/process_test.cpp device/phone/phone_program_test.cpp device/phone/phone_faults_test.cpp
          platform/phone/phone_contract_test.cpp support/temp_device.cpp support/tool_run.cpp
  LIBS zorvex_core zorvex_fake_phone)
add_dependencies(phone_process_test zorvex_test_program zorvex_test_library zorvex-phone
                 zorvex-device)
# zorvex-device start runs every program of the device.
if(TARGET zorvex-services)
  add_dependencies(phone_process_test zorvex-services)
endif()
target_compile_definitions(phone_process_test PRIVATE
  ZORVEX_TEST_PROGRAM="$<TARGET_FILE:zorvex_test_program>"
  ZORVEX_TEST_LIBRARY="$<TARGET_FILE:zorvex_test_library>"
  ZORVEX_DEVICE_TOOL="$<TARGET_FILE:zorvex-device>"
  ZORVEX_PHONE_PROGRAM="$<TARGET_FILE:zorvex-phone>")

# The oFono backend on a scripted oFono, and the AT modem, without processes.
zorvex_add_test(ofono_test
  SOURCES device/phone/at_modem_test.cpp device/phone/ofono_bridge_test.cpp
  LIBS zorvex_at_modem zorvex_ofono_bridge zorvex_core)
