# The shape of the tree: the include graph read from the sources (layers, no circles, nothing of
# the product in the platform), and ldd on the programs that must not load the window library.
zorvex_add_test(tree_test
  SOURCES tree/include_layers_test.cpp)

find_program(LDD ldd)
if(LDD)
  zorvex_add_test(window_library_test
    SOURCES tree/window_library_test.cpp support/tool_run.cpp)
  add_dependencies(window_library_test zorvex-services ZorvexService zorvex-data Update ZVSLoader
                   Dialgate zorvex-phone-app)
  target_compile_definitions(window_library_test PRIVATE
    ZORVEX_LDD="${LDD}"
    ZORVEX_SERVICES_HOST="$<TARGET_FILE:zorvex-services>"
    ZORVEX_SERVICE_LIBRARY="$<TARGET_FILE:ZorvexService>"
    ZORVEX_DATA_TOOL="$<TARGET_FILE:zorvex-data>"
    ZORVEX_UPDATE_TOOL="$<TARGET_FILE:Update>"
    ZORVEX_LOADER="$<TARGET_FILE:ZVSLoader>"
    ZORVEX_DIALGATE="$<TARGET_FILE:Dialgate>"
    ZORVEX_PHONE_APP="$<TARGET_FILE:zorvex-phone-app>")
endif()
