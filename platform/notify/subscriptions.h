// The subscriptions of a state broker and their delivery, shared by both implementations:
// baselines, masked comparison change by change, one-at-a-time delivery in commit order and a
// Close that waits for a callback in progress. The implementations read the changes (the
// SQLite journal, the memory registry's commits) and hand them over in commit order.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/notify/state_broker.h"

namespace zorvex::platform {

class SubscriptionList {
 public:
  // The bytes of a value as it is now (empty when missing).
  using ReadValue = std::function<std::vector<uint8_t>(Hive, const std::u16string& key,
                                                       const std::u16string& name)>;

  // baseline: the watched value's bytes once the change numbered `since` was committed; only
  // later changes call back. Safe from any thread, callbacks included.
  NotifyHandle Add(Hive hive, std::u16string_view key, std::u16string_view valueName, uint32_t mask,
                   StateCallback callback, std::span<const uint8_t> baseline, uint64_t since);
  void Remove(NotifyHandle handle);
  bool Empty() const;

  // Queues one callback for every change (given in commit order) that moves a subscription's
  // masked word, with that change's value. A change journaled without its bytes is read now.
  void Queue(const std::vector<RegChange>& changes, const ReadValue& reread);
  // After changes were lost (pruned): compares every subscription with the value now.
  void Resync(const ReadValue& read);
  // Runs the queued callbacks on the calling thread. While another thread (or an outer call on
  // this one) is delivering, it takes them instead, so callbacks never overlap or nest.
  void Deliver();

 private:
  struct Subscription {
    Hive hive;
    std::u16string key, valueName;  // as given, for reading the value
    std::u16string path, name;      // folded, for matching changes
    uint32_t mask;
    uint32_t lastMasked;
    uint64_t since;
    std::shared_ptr<StateCallback> callback;
  };
  struct Pending {
    NotifyHandle handle;
    uint32_t value;
    std::vector<uint8_t> data;
  };
  void QueueIfMoved(NotifyHandle handle, Subscription& s, std::vector<uint8_t> data);

  mutable std::mutex mu_;
  std::condition_variable idle_;  // signalled when a callback returns
  std::map<NotifyHandle, Subscription> subs_;
  NotifyHandle next_ = 1;
  std::deque<Pending> queue_;
  bool delivering_ = false;
  std::thread::id deliverer_;
  NotifyHandle current_ = kNoNotify;  // the subscription whose callback runs now
};

}  // namespace zorvex::platform
