# The update tool: index and data-set rules, the update run against a loopback server, kills
# at every stage of an installation with a reader after each, and the real programs (Update
# under kills, cancels and a full disk; zorvex-data update-*).
zorvex_add_test(update_test
  SOURCES update/index_test.cpp update/updater_test.cpp update/kill_test.cpp
          core/table_swap_test.cpp update/tool_kill_test.cpp
          update/tool_test.cpp update/loopback_server.cpp update/update_fixture.cpp
          support/tool_run.cpp
  LIBS zorvex_update)
add_dependencies(update_test Update zorvex-data zorvex_update_demo zorvex_data)
