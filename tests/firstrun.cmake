# A new user's first hour, with the real programs: the README's "Try it" and "Set up your card"
# blocks run by bash, ./zorvex run's first run headless up to the call-time dialog and its
# Ctrl-C, the PIN read from standard input, and the front script's help.
zorvex_add_test(firstrun_process_test
  SOURCES firstrun/readme_block_test.cpp firstrun/zorvex_run_test.cpp
          firstrun/pin_stdin_test.cpp firstrun/front_script_test.cpp firstrun/scratch.cpp
          support/tool_run.cpp
  LIBS zorvex_core)
# Everything ./zorvex run builds (the settings' control panel among it).
add_dependencies(firstrun_process_test zorvex_phone_set)
