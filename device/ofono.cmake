# The oFono stack of a device: the AT modem (the simulated radio behind AT commands).
add_library(zorvex_at_modem STATIC phone/at_modem.cpp)
target_link_libraries(zorvex_at_modem PUBLIC zorvex_phone_radio)

add_executable(zorvex-modem phone/at_modem_main.cpp)
target_link_libraries(zorvex-modem PRIVATE zorvex_at_modem)
