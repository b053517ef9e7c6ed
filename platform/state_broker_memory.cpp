#include "platform/state_broker_memory.h"

#include "platform/state_broker_subscriptions.h"

namespace zorvex::platform {

struct MemoryStateBroker::Shared {
  MemoryRegistry* registry;
  SubscriptionList subscriptions;
};

MemoryStateBroker::MemoryStateBroker(MemoryRegistry& registry)
    : shared_(std::make_shared<Shared>()) {
  shared_->registry = &registry;
  // The registry keeps its hooks for its whole life, so the hook holds the broker weakly.
  std::weak_ptr<Shared> weak = shared_;
  registry.OnChange([weak](Hive, const std::u16string&, const std::u16string&) {
    if (auto shared = weak.lock()) shared->subscriptions.Refresh(*shared->registry);
  });
}

MemoryStateBroker::~MemoryStateBroker() = default;

NotifyHandle MemoryStateBroker::Subscribe(Hive hive, std::u16string_view key,
                                          std::u16string_view valueName, uint32_t mask,
                                          StateCallback callback) {
  return shared_->subscriptions.Add(*shared_->registry, hive, key, valueName, mask,
                                    std::move(callback));
}

void MemoryStateBroker::Close(NotifyHandle handle) { shared_->subscriptions.Remove(handle); }

}  // namespace zorvex::platform
