// Forwards every call to another state broker: a test double derives from it and overrides
// only what it changes.
#pragma once

#include "platform/notify/state_broker.h"

namespace zorvex::platform {

class StateBrokerWrapper : public StateBroker {
 public:
  // target must outlive the wrapper.
  explicit StateBrokerWrapper(StateBroker& target) : target_(target) {}

  NotifyHandle Subscribe(Hive hive, std::u16string_view key, std::u16string_view valueName,
                         uint32_t mask, StateCallback callback) override {
    return target_.Subscribe(hive, key, valueName, mask, std::move(callback));
  }
  void Close(NotifyHandle handle) override { target_.Close(handle); }

  StateBroker& target() { return target_; }

 private:
  StateBroker& target_;
};

}  // namespace zorvex::platform
