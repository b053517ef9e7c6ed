// State notifications of a device: values of the volatile store (the phone's state, see
// registry_device.h) are watched there, every other value in registry.db; both with the
// SQLite broker's rules (state_broker_sqlite.h).
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/notify/sqlite_state_broker.h"

namespace zorvex::platform {

class DeviceStateBroker : public StateBroker {
 public:
  // nullptr with a message in *error when either store cannot be watched.
  static std::unique_ptr<DeviceStateBroker> Open(const std::filesystem::path& registryDb,
                                                 std::string* error);
  // REQUIRES: not called from inside one of the process's state callbacks.
  ~DeviceStateBroker() override;

  NotifyHandle Subscribe(Hive hive, std::u16string_view key, std::u16string_view valueName,
                         uint32_t mask, StateCallback callback) override;
  void Close(NotifyHandle handle) override;

 private:
  DeviceStateBroker(std::unique_ptr<SqliteStateBroker> disk,
                    std::unique_ptr<SqliteStateBroker> state)
      : disk_(std::move(disk)), state_(std::move(state)) {}

  std::unique_ptr<SqliteStateBroker> disk_, state_;
  std::mutex mu_;
  // Handles given out, with the broker and handle they stand for.
  std::map<NotifyHandle, std::pair<SqliteStateBroker*, NotifyHandle>> handles_;
  NotifyHandle next_ = 1;
};

}  // namespace zorvex::platform
