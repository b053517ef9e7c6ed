/*
 * Reads the update settings from one HKCU key, opening it afresh on each call. A missing key or
 * value falls back to the defaults, and only RecordDataVersion creates the key. Timeout and
 * deadline values are clamped to their ranges.
 */
#include "update/settings.h"

#include <algorithm>

#include "platform/registry/reg_key.h"

namespace zorvex::update {

std::u16string UpdateServerAddress(platform::Registry& registry) {
  auto key = platform::RegKey::Open(registry, platform::Hive::CurrentUser, kUpdateKey);
  if (key) {
    // An empty "Server" string falls back to kDefaultServer just as a missing one does.
    if (auto server = key->ReadString(kServerValue, 259); server && !server->empty()) {
      return *server;
    }
  }
  return std::u16string(kDefaultServer);
}

uint32_t UpdateTimeoutSeconds(platform::Registry& registry) {
  auto key = platform::RegKey::Open(registry, platform::Hive::CurrentUser, kUpdateKey);
  uint32_t seconds = key ? key->ReadDword(kTimeoutValue).value_or(0) : 0;
  // 0 or missing gives 20, 900 is capped to 600, and 5 stays 5.
  return seconds == 0 ? kDefaultTimeoutSeconds : std::min<uint32_t>(seconds, 600);
}

uint32_t UpdateDeadlineSeconds(platform::Registry& registry) {
  auto key = platform::RegKey::Open(registry, platform::Hive::CurrentUser, kUpdateKey);
  uint32_t seconds = key ? key->ReadDword(kDeadlineValue).value_or(0) : 0;
  // 5 is raised to 10, 7200 is lowered to 3600, and 0 or missing gives 180.
  return seconds == 0 ? kDefaultDeadlineSeconds : std::clamp<uint32_t>(seconds, 10, 3600);
}

uint32_t InstalledDataVersion(platform::Registry& registry) {
  auto key = platform::RegKey::Open(registry, platform::Hive::CurrentUser, kUpdateKey);
  return key ? key->ReadDword(kDataVersionValue).value_or(0) : 0;
}

bool RecordDataVersion(platform::Registry& registry, uint32_t version) {
  auto key = platform::RegKey::Create(registry, platform::Hive::CurrentUser, kUpdateKey);
  // True only when the key opens or is created, the value is written and the flush succeeds.
  return key && key->WriteDword(kDataVersionValue, version) && key->Flush();
}

}  // namespace zorvex::update
