# Classification of international numbers against the shipped country table, as a ratio to
# libphonenumber's parse of the same numbers (no pkg-config file: link the library by name).
zorvex_add_bench(classify_bench SOURCES dialing/classify_bench.cpp LIBS zorvex_core phonenumber)
if(TARGET zorvex_data)
  add_dependencies(classify_bench zorvex_data)
endif()
