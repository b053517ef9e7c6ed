# The device on the host: its file system (names that ignore case, nothing followed out of
# fs/, huge or special files refused), and zorvex-device's create, install, uninstall and start
# as a user runs them.
zorvex_add_test(device_files_test
  SOURCES platform/files/device_files_test.cpp
  LIBS zorvex_core)

zorvex_add_test(device_process_test
  SOURCES device/zorvex-device/device_tool_process_test.cpp support/tool_run.cpp
  LIBS zorvex_core)
add_dependencies(device_process_test zorvex-device zorvex-phone zorvex-services zorvex-data
                 zorvex_package)

# zorvex-device on an oFono device: create's phone, status, the modem verbs, a bus not there.
zorvex_add_test(ofono_device_tool_test
  SOURCES device/zorvex-device/ofono_device_tool_test.cpp
  LIBS zorvex_core)
add_dependencies(ofono_device_tool_test zorvex-device zorvex-phone zorvex-services)

# A device whose root is over 100 characters: every program starts and is reached.
zorvex_add_test(device_long_root_test
  SOURCES device/long_root_process_test.cpp
  LIBS zorvex_core)
add_dependencies(device_long_root_test zorvex-device zorvex-phone zorvex-services
                 zorvex-phone-app zorvex-control-panel zorvex-data zorvex_package)
