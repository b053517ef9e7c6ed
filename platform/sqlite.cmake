# The device registry in SQLite, its change notifications, and the device's services.
target_sources(zorvex_platform PRIVATE
  registry_sqlite.cpp
  device_services.cpp
  state_broker.cpp
  state_broker_memory.cpp
  state_broker_sqlite.cpp
)
target_link_libraries(zorvex_platform PRIVATE SQLite::SQLite3)
