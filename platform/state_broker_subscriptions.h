// The subscriptions of a state broker and their delivery, shared by both implementations:
// baselines, masked comparison, one-at-a-time delivery and a Close that waits for a callback
// in progress. The implementations only decide when to look again (Refresh).
#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/state_broker.h"

namespace zorvex::platform {

class SubscriptionList {
 public:
  // Reads the baseline from registry. Safe from any thread, callbacks included.
  NotifyHandle Add(Registry& registry, Hive hive, std::u16string_view key,
                   std::u16string_view valueName, uint32_t mask, StateCallback callback);
  void Remove(NotifyHandle handle);
  bool Empty() const;

  // Re-reads every watched value and calls back each subscription whose masked word changed,
  // on the calling thread. While another thread (or an outer call on this one) is delivering,
  // the changes are queued for it instead, so callbacks never overlap or nest.
  void Refresh(Registry& registry);

 private:
  struct Subscription {
    Hive hive;
    std::u16string key, valueName;
    uint32_t mask;
    uint32_t lastMasked;
    std::shared_ptr<StateCallback> callback;
  };
  struct Change {
    NotifyHandle handle;
    uint32_t value;
    std::vector<uint8_t> data;
  };

  mutable std::mutex mu_;
  std::condition_variable idle_;  // signalled when a callback returns
  std::map<NotifyHandle, Subscription> subs_;
  NotifyHandle next_ = 1;
  std::deque<Change> queue_;
  bool delivering_ = false;
  std::thread::id deliverer_;
  NotifyHandle current_ = kNoNotify;  // the subscription whose callback runs now
};

}  // namespace zorvex::platform
