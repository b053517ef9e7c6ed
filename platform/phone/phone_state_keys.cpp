/*
 * Reads and writes the phone's "Status" and "Caller Number" values under its state key. The writes
 * create the key when needed, while the delete and the read only open it.
 */
#include "platform/phone/phone_state_keys.h"

#include "platform/registry/reg_key.h"

namespace zorvex::platform::phone_state {

bool WriteStatus(Registry& registry, uint32_t status) {
  auto key = RegKey::Create(registry, kHive, kKeyPath);
  return key && key->WriteDword(kStatusName, status);
}

bool WriteCallerNumber(Registry& registry, std::u16string_view number) {
  auto key = RegKey::Create(registry, kHive, kKeyPath);
  return key && key->WriteString(kCallerNumberName, number);
}

bool DeleteCallerNumber(Registry& registry) {
  // Opening rather than creating means a missing key makes this false and leaves the registry
  // unchanged.
  auto key = RegKey::Open(registry, kHive, kKeyPath);
  return key && key->DeleteValue(kCallerNumberName);
}

std::optional<std::u16string> ReadCallerNumber(Registry& registry) {
  auto key = RegKey::Open(registry, kHive, kKeyPath);
  if (!key) return std::nullopt;
  // kCallerNumberChars is passed as the longest number to read.
  return key->ReadString(kCallerNumberName, kCallerNumberChars);
}

}  // namespace zorvex::platform::phone_state
