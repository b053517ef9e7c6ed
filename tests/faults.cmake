# Fault injection: the plan and its wrappers, and every operation that saves user data run
# with the platform failing at each of its calls in turn (in process; Dialgate's handshake on
# the fake phone).
zorvex_add_test(faults_test
  SOURCES platform/faults/fault_plan_test.cpp core/store_sweep_test.cpp
          core/publish_sweep_test.cpp dialgate/handshake_sweep_test.cpp
  LIBS zorvex_core zorvex_dialgate_logic zorvex_fake_phone)

# The package installer as a real process, with ZORVEX_FAULTS failing its writes in turn.
zorvex_add_test(faults_install_test
  SOURCES device/zorvex-device/install_sweep_test.cpp support/temp_device.cpp support/tool_run.cpp
  LIBS zorvex_core)
add_dependencies(faults_install_test zorvex-device zorvex_package)

# The store verbs of zorvex-data as real processes, with ZORVEX_FAULTS failing them in turn.
zorvex_add_test(faults_tools_test
  SOURCES tools/zorvex-data/tools_sweep_test.cpp support/tool_run.cpp
  LIBS zorvex_core)
add_dependencies(faults_tools_test zorvex-data)
