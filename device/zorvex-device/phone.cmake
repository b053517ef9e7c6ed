# zorvex-device start, stop, status, phone and calllog.
list(APPEND ZORVEX_DEVICE_SOURCES zorvex-device/verb_phone.cpp)
