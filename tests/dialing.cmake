# Dialing: sequence, classification, composition, network detection, and the tool's verbs.
zorvex_add_test(dialing_test
  SOURCES core/sequence_test.cpp core/classify_test.cpp core/compose_test.cpp
          core/network_test.cpp support/fake_telephony.cpp
  LIBS zorvex_core)

# The zorvex-data verbs as real processes.
zorvex_add_test(dialing_tool_test
  SOURCES tools/zorvex-data/dialing_tool_test.cpp support/tool_run.cpp
  LIBS zorvex_core)
add_dependencies(dialing_tool_test zorvex-data)
