# Cross-process notification latency as a ratio to a plain registry write, and the watcher's
# idle CPU. The benchmark starts a second copy of itself as the other process.
zorvex_add_bench(registry_bench
  SOURCES registry/registry_bench.cpp ${CMAKE_SOURCE_DIR}/tests/registry/child_process.cpp
  LIBS zorvex_platform)
