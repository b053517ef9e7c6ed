/*
 * Splits state subscriptions between two SQLite brokers, one on registry.db and one on the
 * volatile store that PrepareVolatileStore derives from it, choosing by IsVolatileKey on the
 * normalized key. It hands out its own handles from next_ and maps each back to its broker and
 * inner handle, so Close reaches the right one.
 */
#include "platform/notify/device_state_broker.h"

#include "platform/registry/volatile_registry.h"

namespace zorvex::platform {

std::unique_ptr<DeviceStateBroker> DeviceStateBroker::Open(const std::filesystem::path& registryDb,
                                                           std::string* error) {
  std::optional<std::filesystem::path> stateDb;
  {
    // This registry connection only prepares the volatile store and closes at the block's end,
    // before either broker opens.
    auto disk = SqliteRegistry::Open(registryDb, error);
    if (!disk) return nullptr;
    stateDb = PrepareVolatileStore(*disk, error);
  }
  if (!stateDb) return nullptr;
  auto disk = SqliteStateBroker::Open(registryDb, error);
  if (!disk) return nullptr;
  auto state = SqliteStateBroker::Open(*stateDb, error);
  if (!state) return nullptr;
  return std::unique_ptr<DeviceStateBroker>(
      new DeviceStateBroker(std::move(disk), std::move(state)));
}

DeviceStateBroker::~DeviceStateBroker() = default;  // each broker closes its subscriptions

NotifyHandle DeviceStateBroker::Subscribe(Hive hive, std::u16string_view key,
                                          std::u16string_view valueName, uint32_t mask,
                                          StateCallback callback) {
  SqliteStateBroker* broker =
      IsVolatileKey(hive, NormalizeKeyPath(key)) ? state_.get() : disk_.get();
  NotifyHandle inner = broker->Subscribe(hive, key, valueName, mask, std::move(callback));
  // A refused subscription uses no number from next_.
  if (inner == kNoNotify) return kNoNotify;
  std::lock_guard lock(mu_);
  NotifyHandle h = next_++;
  handles_[h] = {broker, inner};
  return h;
}

void DeviceStateBroker::Close(NotifyHandle handle) {
  std::pair<SqliteStateBroker*, NotifyHandle> target;
  {
    std::lock_guard lock(mu_);
    auto it = handles_.find(handle);
    if (it == handles_.end()) return;
    target = it->second;
    handles_.erase(it);
  }
  // Called outside mu_, so waiting for a running callback does not block other Subscribe or Close
  // calls.
  target.first->Close(target.second);
}

}  // namespace zorvex::platform
