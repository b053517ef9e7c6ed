# zorvex-device ui: the device's open dialogs, shown and driven from the command line.
list(APPEND ZORVEX_DEVICE_SOURCES zorvex-device/verb_ui.cpp)
# zorvex-device settings: opens Zorvex's settings through the control panel.
list(APPEND ZORVEX_DEVICE_SOURCES zorvex-device/verb_settings.cpp)
