// State notifications over a MemoryRegistry, for tests and scenarios.
//
// Delivery is synchronous: the thread whose write changed a watched value runs the callback
// before its SetValue/DeleteValue returns, so a scenario on one thread is deterministic. A
// write made from inside a callback is delivered after that callback returns (callbacks never
// nest); a write on another thread while one is delivering is handed to the delivering thread,
// and every change is delivered in the registry's commit order. Deleting a key reports each
// of its values as deleted.
#pragma once

#include <memory>

#include "platform/notify/state_broker.h"
#include "platform/registry/memory_registry.h"

namespace zorvex::platform {

class MemoryStateBroker : public StateBroker {
 public:
  // REQUIRES: registry outlives every write made while the broker exists; the broker may be
  // destroyed first (the registry's hook then does nothing).
  explicit MemoryStateBroker(MemoryRegistry& registry);
  ~MemoryStateBroker() override;

  NotifyHandle Subscribe(Hive hive, std::u16string_view key, std::u16string_view valueName,
                         uint32_t mask, StateCallback callback) override;
  void Close(NotifyHandle handle) override;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace zorvex::platform
