# Every plain-text table here becomes a scrambled table file of the same name with ".dat":
# country.txt -> country.dat, providers.txt, manufacturers.txt, and each provider's <stem>.txt.
file(GLOB ZORVEX_TABLE_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.txt)
list(FILTER ZORVEX_TABLE_SOURCES EXCLUDE REGEX "/CMakeLists\\.txt$")
set(ZORVEX_TABLE_FILES)
foreach(source ${ZORVEX_TABLE_SOURCES})
  get_filename_component(stem ${source} NAME_WE)
  set(table ${ZORVEX_DATA_OUT}/${stem}.dat)
  add_custom_command(
    OUTPUT ${table}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ZORVEX_DATA_OUT}
    COMMAND $<TARGET_FILE:zorvex-data> scramble ${source} ${table}
    DEPENDS zorvex-data ${source}
    COMMENT "Scrambling table ${stem}.dat"
    VERBATIM)
  list(APPEND ZORVEX_TABLE_FILES ${table})
endforeach()
add_custom_target(zorvex_data ALL DEPENDS ${ZORVEX_TABLE_FILES})
