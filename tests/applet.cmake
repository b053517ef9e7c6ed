# The settings applet: its class library, forms and property sheet on the headless window
# system, the control-panel entry, and the control panel.
zorvex_add_test(applet_test
  SOURCES applet/cstring_test.cpp applet/containers_test.cpp applet/reg_key_test.cpp
         
  LIBS zorvex_applet_framework)
