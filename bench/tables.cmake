# Loading a table file, as a ratio to reading and descrambling the same file.
zorvex_add_bench(table_load_bench SOURCES tables/table_load_bench.cpp LIBS zorvex_core)
