// The update's settings and state in the registry, under HKCU "\Software\Orvane\Zorvex\Update":
//
//   "Server"       REG_SZ     base address of the update server (path "/zorvex"); missing:
//                             kDefaultServer
//   "Timeout"      REG_DWORD  seconds a connection may take to open or a download may stall;
//                             missing or 0: 20 (at most 600)
//   "Deadline"     REG_DWORD  seconds the whole update may take, every download included;
//                             missing or 0: 180 (at least 10, at most 3600)
//   "DataVersion"  REG_DWORD  version of the installed data set; missing: 0
//
// The publisher's public key ships in the installation directory as kPublisherKeyFile.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/registry/registry.h"

namespace zorvex::update {

inline constexpr std::u16string_view kUpdateKey = u"\\Software\\Orvane\\Zorvex\\Update";
inline constexpr std::u16string_view kServerValue = u"Server";
inline constexpr std::u16string_view kTimeoutValue = u"Timeout";
inline constexpr std::u16string_view kDeadlineValue = u"Deadline";
inline constexpr std::u16string_view kDataVersionValue = u"DataVersion";
inline constexpr std::u16string_view kDefaultServer = u"http://update.orvane.example/zorvex";
inline constexpr uint32_t kDefaultTimeoutSeconds = 20;
inline constexpr uint32_t kDefaultDeadlineSeconds = 180;
inline constexpr std::u16string_view kPublisherKeyFile = u"update.pub";

// What the Update page passes as the tool's first argument.
std::u16string UpdateServerAddress(platform::Registry& registry);
uint32_t UpdateTimeoutSeconds(platform::Registry& registry);
uint32_t UpdateDeadlineSeconds(platform::Registry& registry);
uint32_t InstalledDataVersion(platform::Registry& registry);
// Writes and flushes "DataVersion"; false when the registry refused.
bool RecordDataVersion(platform::Registry& registry, uint32_t version);

}  // namespace zorvex::update
