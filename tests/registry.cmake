# The SQLite registry and state notifications across real processes, and zorvex-device's
# create and reg verbs.
add_executable(registry_helper platform/registry/registry_helper.cpp)
target_link_libraries(registry_helper PRIVATE zorvex_platform)

zorvex_add_test(registry_test
  SOURCES platform/registry/registry_process_test.cpp platform/notify/state_broker_test.cpp
          device/zorvex-device/device_tool_test.cpp platform/registry/volatile_store_test.cpp
          platform/base/sqlite_file_test.cpp
          platform/registry/registry_batch_test.cpp
          support/child_process.cpp
  LIBS zorvex_platform SQLite::SQLite3)
add_dependencies(registry_test registry_helper zorvex-device)
target_compile_definitions(registry_test PRIVATE
  ZORVEX_REGISTRY_HELPER="$<TARGET_FILE:registry_helper>"
  ZORVEX_DEVICE_TOOL="$<TARGET_FILE:zorvex-device>")
