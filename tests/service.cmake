# The interception service: the watcher, the exports and their stop, the setup hooks; and, as
# real processes on a temporary device, the services host and the package installer.
zorvex_add_test(service_test
  SOURCES service/scenario_test.cpp service/watcher_test.cpp service/exports_test.cpp
          service/decision_log_test.cpp
          service/deinit_test.cpp setup/setup_test.cpp
  LIBS ZorvexService zorvex_service_logic zorvex_dialgate_logic zorvex_setup_logic
       zorvex_fake_phone)

# The services host, the installer and the built package, as real processes.
zorvex_add_test(service_process_test
  SOURCES device/services-host/host_process_test.cpp support/temp_device.cpp
  LIBS zorvex_core)
add_dependencies(service_process_test zorvex-services zorvex-device zorvex_package)
