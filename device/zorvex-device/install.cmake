# zorvex-device install and uninstall: the device's package installer.
list(APPEND ZORVEX_DEVICE_SOURCES zorvex-device/verb_install.cpp
     zorvex-device/package_manifest.cpp)
