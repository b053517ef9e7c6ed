# The device registry in SQLite (on disk, and the phone's state in a volatile store on tmpfs),
# its change notifications, and the device's services.
target_sources(zorvex_platform PRIVATE
  registry_sqlite.cpp
  sqlite_file.cpp
  registry_volatile.cpp
  registry_device.cpp
  device_services.cpp
  state_broker.cpp
  state_broker_memory.cpp
  state_broker_sqlite.cpp
  state_broker_device.cpp
)
target_link_libraries(zorvex_platform PRIVATE SQLite::SQLite3)
