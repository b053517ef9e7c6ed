# The table reader, the reference records, and zorvex-data's table verbs over the shipped data.
zorvex_add_test(tables_test
  SOURCES core/table_file_test.cpp core/records_test.cpp tools/zorvex-data/data_tool_test.cpp support/tool_run.cpp
  LIBS zorvex_core)
# The tool tests run the real program on the shipped tables.
add_dependencies(tables_test zorvex-data zorvex_data)
