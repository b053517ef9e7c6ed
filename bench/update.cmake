# The update's cost: Update installing the demo data set from a loopback server, against one
# process that fetches the same files with libcurl and hashes them with SHA-256.
find_package(CURL REQUIRED)
add_executable(fetch_and_hash update/fetch_and_hash.cpp)
target_link_libraries(fetch_and_hash PRIVATE CURL::libcurl PkgConfig::SODIUM)
zorvex_add_bench(update_bench
  SOURCES update/update_bench.cpp ${CMAKE_SOURCE_DIR}/tests/update/loopback_server.cpp
          ${CMAKE_SOURCE_DIR}/tests/update/update_fixture.cpp
  LIBS zorvex_update_index zorvex_platform)
add_dependencies(update_bench fetch_and_hash Update zorvex_update_demo zorvex_data)
target_compile_definitions(update_bench PRIVATE FETCH_AND_HASH="$<TARGET_FILE:fetch_and_hash>")
