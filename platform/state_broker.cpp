#include "platform/state_broker.h"

#include "platform/state_broker_subscriptions.h"

namespace zorvex::platform {

uint32_t FirstWord(std::span<const uint8_t> data) {
  uint32_t word = 0;
  for (size_t i = 0; i < 4 && i < data.size(); ++i)
    word |= static_cast<uint32_t>(data[i]) << (8 * i);
  return word;
}

namespace {

// The value now, as a subscription sees it: a missing value (or key) is 0 without data.
std::vector<uint8_t> ReadWatched(Registry& registry, Hive hive, const std::u16string& key,
                                 const std::u16string& name) {
  RegValue v;
  if (registry.QueryValue(hive, key, name, &v) != RegResult::Ok) return {};
  return std::move(v.data);
}

}  // namespace

NotifyHandle SubscriptionList::Add(Registry& registry, Hive hive, std::u16string_view key,
                                   std::u16string_view valueName, uint32_t mask,
                                   StateCallback callback) {
  if (!callback) return kNoNotify;
  Subscription s{hive,
                 std::u16string(key),
                 std::u16string(valueName),
                 mask,
                 0,
                 std::make_shared<StateCallback>(std::move(callback))};
  std::lock_guard lock(mu_);
  // Read under the lock so that no Refresh can slip between the baseline and the insertion.
  s.lastMasked = FirstWord(ReadWatched(registry, hive, s.key, s.valueName)) & mask;
  NotifyHandle h = next_++;
  subs_.emplace(h, std::move(s));
  return h;
}

void SubscriptionList::Remove(NotifyHandle handle) {
  std::unique_lock lock(mu_);
  if (subs_.erase(handle) == 0) return;
  // Wait for its callback to return, unless this thread is the one running it.
  if (deliverer_ != std::this_thread::get_id()) {
    idle_.wait(lock, [&] { return current_ != handle; });
  }
}

bool SubscriptionList::Empty() const {
  std::lock_guard lock(mu_);
  return subs_.empty();
}

void SubscriptionList::Refresh(Registry& registry) {
  std::unique_lock lock(mu_);
  for (auto& [handle, s] : subs_) {
    auto data = ReadWatched(registry, s.hive, s.key, s.valueName);
    uint32_t value = FirstWord(data);
    if ((value & s.mask) == s.lastMasked) continue;
    s.lastMasked = value & s.mask;
    queue_.push_back({handle, value, std::move(data)});
  }
  if (delivering_) return;  // the thread delivering now takes these too
  delivering_ = true;
  deliverer_ = std::this_thread::get_id();
  while (!queue_.empty()) {
    Change c = std::move(queue_.front());
    queue_.pop_front();
    auto it = subs_.find(c.handle);
    if (it == subs_.end()) continue;  // closed by an earlier callback
    auto callback = it->second.callback;
    current_ = c.handle;
    lock.unlock();
    try {
      (*callback)(c.value, c.data);
    } catch (...) {
      // A throwing callback must not take the delivering thread (the broker's, or a
      // writer's) down with it; it counts as returned.
    }
    lock.lock();
    current_ = kNoNotify;
    idle_.notify_all();
  }
  delivering_ = false;
  deliverer_ = std::thread::id();
}

}  // namespace zorvex::platform
