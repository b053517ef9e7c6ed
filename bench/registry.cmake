# Cross-process notification latency as a ratio to a plain registry write (every value checked
# in order), the watcher's idle CPU, and the product's registry read against a raw point read. The benchmark starts a second copy of itself as the other process.
zorvex_add_bench(registry_bench
  SOURCES registry/registry_bench.cpp ${CMAKE_SOURCE_DIR}/tests/support/child_process.cpp
  LIBS zorvex_platform SQLite::SQLite3)
# The call-log clean-up on 100, 10 000 and 100 000 entries, against a raw scan of the table.
zorvex_add_bench(calllog_cleanup_bench
  SOURCES registry/calllog_cleanup_bench.cpp
  LIBS zorvex_service_logic SQLite::SQLite3)
