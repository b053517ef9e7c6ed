// The AT modem's control socket "run/modem.sock": the device tool reads the modem's record and
// sets what the network does. The line protocol of the phone's socket (phone_protocol.h):
// one request per connection, fields separated by tabs, "ok" or "err CODE TEXT" back.
#pragma once

#include <filesystem>
#include <string_view>

#include "platform/base/device.h"

namespace zorvex::phone::modem_wire {

inline std::filesystem::path SocketPath(const platform::Device& device) {
  return device.RunDir() / "modem.sock";
}
inline std::filesystem::path PidPath(const platform::Device& device) {
  return device.RunDir() / "modem.pid";
}

// Verbs.
inline constexpr std::string_view kLog = "log";            // first entry -> next, entries
inline constexpr std::string_view kOperator = "operator";  // MCC+MNC or empty; none: -> code
inline constexpr std::string_view kConfig = "config";      // connect delay ms, failure percent
inline constexpr std::string_view kRefuse = "refuse";      // "on" or "off": ATD answers NO CARRIER
inline constexpr std::string_view kPort = "port";          // -> the TCP port of the AT interface

// One answer line of "log" stays well below the line limit of the protocol.
inline constexpr size_t kLogAnswerBytes = 3500;

}  // namespace zorvex::phone::modem_wire
