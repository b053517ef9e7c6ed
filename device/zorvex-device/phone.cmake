# zorvex-device start, stop, status, phone, calllog and log.
list(APPEND ZORVEX_DEVICE_SOURCES zorvex-device/verb_phone.cpp zorvex-device/verb_log.cpp)
