/*
 * Keeps a state broker's subscriptions under one mutex and turns committed changes into callbacks.
 * Queue and Resync compare each matching subscription's masked first word with the last one seen,
 * and they append a Pending entry only when that word moved. Deliver drains the queue on one
 * thread at a time and drops the lock around each callback. Remove erases a subscription and,
 * through current_, deliverer_ and idle_, waits until a callback for it running on another thread
 * has returned.
 */
#include "platform/notify/subscriptions.h"

#include "platform/base/text.h"

namespace zorvex::platform {

NotifyHandle SubscriptionList::Add(Hive hive, std::u16string_view key,
                                   std::u16string_view valueName, uint32_t mask,
                                   StateCallback callback, std::span<const uint8_t> baseline,
                                   uint64_t since) {
  // An empty callback gets kNoNotify and nothing is stored.
  if (!callback) return kNoNotify;
  // lastMasked starts from the baseline, so a later change that keeps the masked bits calls
  // nothing. The folded path and name are what Queue matches on.
  Subscription s{hive,
                 std::u16string(key),
                 std::u16string(valueName),
                 NormalizeKeyPath(key),
                 FoldCase(valueName),
                 mask,
                 FirstWord(baseline) & mask,
                 since,
                 std::make_shared<StateCallback>(std::move(callback))};
  std::lock_guard lock(mu_);
  // next_ starts at 1 and only counts up, so a removed handle is not handed out again.
  NotifyHandle h = next_++;
  subs_.emplace(h, std::move(s));
  return h;
}

void SubscriptionList::Remove(NotifyHandle handle) {
  std::unique_lock lock(mu_);
  // An unknown or already removed handle returns at once.
  if (subs_.erase(handle) == 0) return;
  // Wait for its callback to return, unless this thread is the one running it.
  if (deliverer_ != std::this_thread::get_id()) {
    // Once the subscription is erased, Deliver's lookup skips its queued entries, so no new
    // callback for it starts after this wait.
    idle_.wait(lock, [&] { return current_ != handle; });
  }
}

bool SubscriptionList::Empty() const {
  std::lock_guard lock(mu_);
  return subs_.empty();
}

void SubscriptionList::QueueIfMoved(NotifyHandle handle, Subscription& s,
                                    std::vector<uint8_t> data) {
  uint32_t value = FirstWord(data);
  // With mask 0x1 and a baseline of 0x2 (masked 0), a new value of 0x3 queues (masked 1); a
  // following 0x1 is also masked 1 and queues nothing.
  if ((value & s.mask) == s.lastMasked) return;
  s.lastMasked = value & s.mask;
  queue_.push_back({handle, value, std::move(data)});
}

void SubscriptionList::Queue(const std::vector<RegChange>& changes, const ReadValue& reread) {
  std::lock_guard lock(mu_);
  for (const auto& c : changes) {
    for (auto& [handle, s] : subs_) {
      // Changes numbered at or below since are already in the baseline.
      if (c.seq <= s.since || c.hive != s.hive || c.name != s.name || c.path != s.path) continue;
      if (c.dataOmitted) {
        QueueIfMoved(handle, s, reread(s.hive, s.key, s.valueName));
      } else {
        // A deleted value counts as empty bytes, the same as a missing value read back.
        QueueIfMoved(handle, s, c.deleted ? std::vector<uint8_t>{} : c.data);
      }
    }
  }
}

void SubscriptionList::Resync(const ReadValue& read) {
  std::lock_guard lock(mu_);
  // Each subscription queues at most once here, with the current bytes, however many changes were
  // lost.
  for (auto& [handle, s] : subs_) QueueIfMoved(handle, s, read(s.hive, s.key, s.valueName));
}

void SubscriptionList::Deliver() {
  std::unique_lock lock(mu_);
  // Entries this call queued are taken by the running loop, which rechecks queue_ after every
  // callback.
  if (delivering_) return;  // the thread delivering now takes these too
  delivering_ = true;
  deliverer_ = std::this_thread::get_id();
  while (!queue_.empty()) {
    Pending c = std::move(queue_.front());
    queue_.pop_front();
    auto it = subs_.find(c.handle);
    if (it == subs_.end()) continue;  // closed by an earlier callback
    // The shared_ptr copy keeps the callback alive if Remove erases the subscription while the
    // lock is dropped.
    auto callback = it->second.callback;
    current_ = c.handle;
    // With the lock dropped, a callback may call Add, Remove or Queue. Remove skips its wait here
    // because deliverer_ is this thread.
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
