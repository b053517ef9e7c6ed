# zorvex-device create and reg.
list(APPEND ZORVEX_DEVICE_SOURCES zorvex-device/verb_create.cpp zorvex-device/verb_reg.cpp)
