# The oFono stack of a device: the AT modem (the simulated radio behind AT commands).
add_library(zorvex_at_modem STATIC phone/at_modem.cpp)
target_link_libraries(zorvex_at_modem PUBLIC zorvex_phone_radio)

add_executable(zorvex-modem phone/at_modem_main.cpp)
target_link_libraries(zorvex-modem PRIVATE zorvex_at_modem)

# The phone's oFono backend: the bridge (logic, tested on a fake oFono) and its D-Bus link
# (sd-bus from libsystemd). Only the phone program links them.
pkg_check_modules(SYSTEMD REQUIRED IMPORTED_TARGET GLOBAL libsystemd)
add_library(zorvex_ofono_bridge STATIC phone/ofono_bridge.cpp)
target_link_libraries(zorvex_ofono_bridge PUBLIC zorvex_phone_radio)
add_library(zorvex_ofono_link STATIC phone/ofono_link.cpp)
target_link_libraries(zorvex_ofono_link PUBLIC PkgConfig::SYSTEMD)
target_link_libraries(zorvex-phone PRIVATE zorvex_ofono_bridge zorvex_ofono_link)

# The device's private oFono stack: its bus and ofonod, the modem brought up.
add_executable(zorvex-ofono phone/ofono_stack_main.cpp phone/ofono_stack.cpp)
target_link_libraries(zorvex-ofono PRIVATE zorvex_core PkgConfig::SYSTEMD)
