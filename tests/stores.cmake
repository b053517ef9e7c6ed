# The user's stores, secrets, publishing, and the zorvex-data verbs on them.
zorvex_add_test(stores_test
  SOURCES platform/secrets/secrets_test.cpp core/stores_test.cpp core/publish_test.cpp
          core/shared_stores_test.cpp
  LIBS zorvex_core)

# Real processes on a temporary device: killed saves, the store verbs of zorvex-data, publish
# killed at each of its writes (strace), two tools saving at once.
zorvex_add_test(stores_process_test
  SOURCES tools/zorvex-data/stores_process_test.cpp tools/zorvex-data/publish_kill_test.cpp support/tool_run.cpp
  LIBS zorvex_core)
add_dependencies(stores_process_test zorvex-data)
