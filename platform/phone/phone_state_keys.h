// The phone's state in the registry, kept by the phone program (the simulated radio or the
// oFono bridge) and only read by every other program: whether a call is being placed or is
// connected ("Status") and the number it is to ("Caller Number"). The product names the same
// values through its own registry schema, which takes them from here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/registry/registry.h"

namespace zorvex::platform::phone_state {

inline constexpr Hive kHive = Hive::LocalMachine;
inline constexpr std::u16string_view kKeyPath = u"System\\State\\Phone";

inline constexpr std::u16string_view kStatusName = u"Status";
inline constexpr std::u16string_view kCallerNumberName = u"Caller Number";
// The longest caller number, in characters without the terminator.
inline constexpr size_t kCallerNumberChars = 259;

// Bits of "Status".
inline constexpr uint32_t kStatusCalling = 0x00020000;
inline constexpr uint32_t kStatusTalking = 0x20000000;
inline constexpr uint32_t kStatusActiveMask = kStatusCalling | kStatusTalking;

// The writes and reads the phone program makes; each false/nullopt when the registry refused
// (the key could not be opened or made, or the value written).
bool WriteStatus(Registry& registry, uint32_t status);
bool WriteCallerNumber(Registry& registry, std::u16string_view number);
// False also when there was no key to delete the value from.
bool DeleteCallerNumber(Registry& registry);
std::optional<std::u16string> ReadCallerNumber(Registry& registry);

}  // namespace zorvex::platform::phone_state
