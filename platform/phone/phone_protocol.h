// How programs talk to the device's phone program: a unix stream socket "run/phone.sock",
// one request line per connection and one answer line back, fields separated by tabs.
//
//   request: VERB [TAB ARG]...           answer: "ok" [TAB FIELD]...  or  "err" TAB CODE TAB TEXT
//
// The socket is made and reached with platform/ipc/line_socket.h (long paths, owner-only, the
// peer of the same user only). Text is UTF-8; a field never holds a tab, a line break or a NUL
// (such requests are refused before sending).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/device.h"
#include "platform/ipc/line_socket.h"
#include "platform/phone/phone.h"

namespace zorvex::platform::phone_wire {

inline constexpr size_t kMaxLine = ipc::kMaxLine;
// How long an asker waits for its answer: longer than the phone can take when another writer
// holds the registry (a busy timeout of 5 s for each state write of a dial), so that a late
// answer is never reported as a failure while the phone acts on the request.
inline constexpr int kIoTimeoutMs = 20000;

std::filesystem::path SocketPath(const Device& device);
std::filesystem::path PidPath(const Device& device);

// Verbs.
inline constexpr std::string_view kDial = "dial";  // dial string
inline constexpr std::string_view kKey = "key";    // virtual key, flags (decimal)
inline constexpr std::string_view kHangUp = "hangup";
inline constexpr std::string_view kContinue = "continue";
inline constexpr std::string_view kTones = "tones";      // tones to send on the connected call
inline constexpr std::string_view kNetwork = "network";  // MCC+MNC or empty
inline constexpr std::string_view kStatus = "status";    // -> state number tones wait network ends
inline constexpr std::string_view kConfig = "config";    // connect delay ms, failure percent
inline constexpr std::string_view kLines = "lines";      // -> one name per field
inline constexpr std::string_view kOperator = "operator";  // device id -> MCC+MNC

std::string Join(const std::vector<std::string>& fields);
std::vector<std::string> Split(std::string_view line);
// True when text can travel as one field.
bool FitsField(std::string_view text);

std::string OkLine(const std::vector<std::string>& fields = {});
std::string ErrorLine(int32_t code, std::string_view text);

std::vector<std::string> EncodeStatus(const PhoneStatus& status);
std::optional<PhoneStatus> DecodeStatus(const std::vector<std::string>& fields);

// The answer to one request: code kPhoneOk with the fields after "ok", or the error's code
// and text. kPhoneUnavailable when the phone cannot be reached or answers garbage.
struct Answer {
  int32_t code = kPhoneUnavailable;
  std::vector<std::string> fields;
  std::string error;
};
Answer Ask(const std::filesystem::path& socketPath, const std::vector<std::string>& request);

}  // namespace zorvex::platform::phone_wire
