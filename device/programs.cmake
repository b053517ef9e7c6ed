# Device programs. The phone's radio is a library of its own so that tests drive the same
# state machine through FakePhone.
add_library(zorvex_phone_radio STATIC
  phone/radio.cpp
  phone/phone_server.cpp
)
target_link_libraries(zorvex_phone_radio PUBLIC zorvex_platform)

add_executable(zorvex-phone phone/main.cpp)
target_link_libraries(zorvex-phone PRIVATE zorvex_phone_radio)
