# Processes and libraries, the call log, the phone and telephony clients.
target_sources(zorvex_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/calllog_memory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/calllog_sqlite.cpp
  ${CMAKE_CURRENT_LIST_DIR}/phone.cpp
  ${CMAKE_CURRENT_LIST_DIR}/phone_client.cpp
  ${CMAKE_CURRENT_LIST_DIR}/phone_protocol.cpp
  ${CMAKE_CURRENT_LIST_DIR}/phone_requests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/phone/device_phone.cpp
  ${CMAKE_CURRENT_LIST_DIR}/process.cpp
  ${CMAKE_CURRENT_LIST_DIR}/telephony_client.cpp
)
target_link_libraries(zorvex_platform PRIVATE SQLite::SQLite3 ${CMAKE_DL_LIBS})
