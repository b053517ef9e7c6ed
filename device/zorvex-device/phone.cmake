# zorvex-device start, stop, status, phone, calllog and log.
list(APPEND ZORVEX_DEVICE_SOURCES zorvex-device/verb_phone.cpp zorvex-device/verb_log.cpp)
# The device's phone: radio or oFono (create --phone), the oFono stack's programs, modem.
list(APPEND ZORVEX_DEVICE_SOURCES zorvex-device/device_programs.cpp zorvex-device/phone_choice.cpp
     zorvex-device/verb_modem.cpp)
