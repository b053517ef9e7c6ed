# The phone application headless on fakes, the radio's typed tones, and the whole road of one
# call with the real programs on a temporary device.
zorvex_add_test(phoneapp_test
  SOURCES device/phone-app/phone_app_test.cpp device/phone-app/app_fakes.cpp device/phone/tones_test.cpp
  LIBS zorvex_phone_app_logic zorvex_phone_radio)

zorvex_add_test(phoneapp_process_test
  SOURCES device/phone-app/road_process_test.cpp
  LIBS zorvex_core)
add_dependencies(phoneapp_process_test zorvex-device zorvex-phone zorvex-services zorvex-data
                 zorvex_package)

# Card calls where the watcher's pace and the call log's clean-up are the point.
zorvex_add_test(card_calls_process_test
  SOURCES device/phone-app/card_calls_process_test.cpp
  LIBS zorvex_core SQLite::SQLite3)
add_dependencies(card_calls_process_test zorvex-device zorvex-phone zorvex-services zorvex-data
                 zorvex_package)

# The window drawn by Qt offscreen, saved as pictures in the build's screenshots/.
if(TARGET zorvex_ui_qt)
  zorvex_add_test(phoneapp_screenshot_test
    SOURCES device/phone-app/screenshot_test.cpp device/phone-app/app_fakes.cpp
    LIBS zorvex_phone_app_logic)
  add_dependencies(phoneapp_screenshot_test zorvex_ui_qt)
endif()

# The road and the card calls run over both phones: oFono's needs the AT modem and the stack.
add_dependencies(phoneapp_process_test zorvex-modem zorvex-ofono)
add_dependencies(card_calls_process_test zorvex-modem zorvex-ofono)

# The phone on oFono with the real daemon: another dialer's call taken over, the card call's
# tones at the AT modem, detection, and every failure in words.
zorvex_add_test(ofono_process_test
  SOURCES device/phone/ofono_process_test.cpp support/ofono_client.cpp
  LIBS zorvex_core PkgConfig::SYSTEMD)
add_dependencies(ofono_process_test zorvex-device zorvex-phone zorvex-services zorvex-data
                 zorvex-modem zorvex-ofono zorvex_package)
