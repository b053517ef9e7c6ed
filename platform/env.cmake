# The device environment every entry point binds, the services host's client functions and
# the shell hooks setup code uses.
target_sources(zorvex_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/device_env.cpp
  ${CMAKE_CURRENT_LIST_DIR}/device_shell.cpp
  ${CMAKE_CURRENT_LIST_DIR}/program_log.cpp
  ${CMAKE_CURRENT_LIST_DIR}/services.cpp
)
