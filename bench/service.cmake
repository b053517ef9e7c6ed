# The interception across real processes: the phone program, the services host and the
# installed package on a temporary device; Dialgate's exec seen through inotify.
add_executable(service_bench service/interception_bench.cpp)
target_link_libraries(service_bench PRIVATE zorvex_core zorvex_ofono_link)
target_compile_definitions(service_bench PRIVATE ZORVEX_BUILD_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(service_bench zorvex-device zorvex-phone zorvex-services zorvex_package
                 zorvex-modem zorvex-ofono)
