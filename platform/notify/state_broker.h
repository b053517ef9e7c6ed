// State notifications: a callback whenever chosen bits of a registry value change, as the
// phone's state broker delivers them (the service follows the phone's "Status" this way).
//
// Implementations: SqliteStateBroker (state_broker_sqlite.h), which sees writes of every
// process of the device, and MemoryStateBroker (state_broker_memory.h) over a MemoryRegistry.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "platform/registry/registry.h"

namespace zorvex::platform {

// newValue is the first 32-bit word of the value's data (little-endian, missing bytes read as
// zero; a deleted value reads as 0 with no data); data holds the value's raw bytes.
using StateCallback = std::function<void(uint32_t newValue, std::span<const uint8_t> data)>;

// 0 is never a valid subscription.
using NotifyHandle = uint64_t;
inline constexpr NotifyHandle kNoNotify = 0;

class StateBroker {
 public:
  virtual ~StateBroker() = default;

  // Watches one value. The value as read now is the baseline; afterwards the callback runs
  // once for every committed change of the value that changes a bit in mask (the masked word
  // differs from the one of the change before), with that change's value, in commit order:
  // a value that flips and flips back is reported twice, however quickly, and no change is
  // lost while a callback runs or the delivering thread is busy (the changes wait in the
  // store's change journal). Callbacks of one broker run one at a time, on the broker's own
  // thread (see each implementation). kNoNotify when it cannot subscribe.
  virtual NotifyHandle Subscribe(Hive hive, std::u16string_view key, std::u16string_view valueName,
                                 uint32_t mask, StateCallback callback) = 0;

  // Ends the subscription: no callback of it starts after Close returns, and one in progress
  // on another thread is waited for. From inside the subscription's own callback it returns
  // at once (nothing to wait for). Unknown or closed handles are ignored.
  virtual void Close(NotifyHandle handle) = 0;
};

// The first 32-bit word of a value's data, little-endian; missing bytes read as zero.
uint32_t FirstWord(std::span<const uint8_t> data);

}  // namespace zorvex::platform
