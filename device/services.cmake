# The services host: loads service libraries by name and runs their entry points.
add_library(zorvex_services_host STATIC services-host/services_host.cpp)
target_link_libraries(zorvex_services_host PUBLIC zorvex_platform)

add_executable(zorvex-services services-host/main.cpp)
target_link_libraries(zorvex-services PRIVATE zorvex_services_host)
