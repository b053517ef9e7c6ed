#include "platform/notify/memory_state_broker.h"

#include "platform/notify/subscriptions.h"

namespace zorvex::platform {

struct MemoryStateBroker::Shared {
  MemoryRegistry* registry;
  SubscriptionList subscriptions;
  // Hooks of concurrent writers may arrive out of order: changes wait here until every
  // earlier one has been queued.
  std::mutex mu;
  uint64_t next = 1;
  std::map<uint64_t, RegChange> early;

  std::vector<uint8_t> Read(Hive hive, const std::u16string& key, const std::u16string& name) {
    RegValue v;
    if (registry->QueryValue(hive, key, name, &v) != RegResult::Ok) return {};
    return std::move(v.data);
  }
};

MemoryStateBroker::MemoryStateBroker(MemoryRegistry& registry)
    : shared_(std::make_shared<Shared>()) {
  shared_->registry = &registry;
  // The registry keeps its hooks for its whole life, so the hook holds the broker weakly.
  std::weak_ptr<Shared> weak = shared_;
  std::lock_guard lock(shared_->mu);
  shared_->next = 1 + registry.OnCommit([weak](const RegChange& change) {
    auto shared = weak.lock();
    if (!shared) return;
    {
      std::lock_guard lock(shared->mu);
      shared->early.emplace(change.seq, change);
      std::vector<RegChange> ready;
      for (auto it = shared->early.begin(); it != shared->early.end() && it->first == shared->next;
           ++shared->next) {
        ready.push_back(std::move(it->second));
        it = shared->early.erase(it);
      }
      auto read = [&](Hive h, const std::u16string& k, const std::u16string& n) {
        return shared->Read(h, k, n);
      };
      shared->subscriptions.Queue(ready, read);
    }
    shared->subscriptions.Deliver();
  });
}

MemoryStateBroker::~MemoryStateBroker() = default;

NotifyHandle MemoryStateBroker::Subscribe(Hive hive, std::u16string_view key,
                                          std::u16string_view valueName, uint32_t mask,
                                          StateCallback callback) {
  // Under the broker's lock no change can be queued between the baseline and the insertion.
  std::lock_guard lock(shared_->mu);
  RegValue v;
  uint64_t since = 0;
  shared_->registry->QueryValueForWatch(hive, key, valueName, &v, &since);
  return shared_->subscriptions.Add(hive, key, valueName, mask, std::move(callback), v.data, since);
}

void MemoryStateBroker::Close(NotifyHandle handle) { shared_->subscriptions.Remove(handle); }

}  // namespace zorvex::platform
