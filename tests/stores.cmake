# The user's stores, secrets, publishing, and the zorvex-data verbs on them.
zorvex_add_test(stores_test
  SOURCES stores/secrets_test.cpp stores/stores_test.cpp stores/publish_test.cpp
          stores/shared_stores_test.cpp
  LIBS zorvex_core)

# Real processes on a temporary device: killed saves, the store verbs of zorvex-data, publish
# killed at each of its writes (strace), two tools saving at once.
zorvex_add_test(stores_process_test
  SOURCES stores/stores_process_test.cpp stores/publish_kill_test.cpp support/tool_run.cpp
  LIBS zorvex_core)
add_dependencies(stores_process_test zorvex-data)
