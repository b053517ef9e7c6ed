# HTTP downloads (libcurl): a library of its own, linked only by the programs that download.
if(NOT TARGET zorvex_platform_http)
  find_package(CURL REQUIRED)
  add_library(zorvex_platform_http STATIC ${CMAKE_SOURCE_DIR}/platform/http_curl.cpp)
  target_link_libraries(zorvex_platform_http PUBLIC zorvex_platform PRIVATE CURL::libcurl)
endif()
