// The request socket of a process that shows windows: one request per connection, a line of
// tab-separated fields; the answer's first line is "ok" or "error<TAB>message", the rest is
// the payload (a dump, a result). Fields escape tab, newline and backslash with a backslash.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zorvex::platform::ui {

std::string EncodeFields(const std::vector<std::string>& fields);
std::vector<std::string> DecodeFields(std::string_view line);

// run/ui-PID.sock of the device's run directory.
std::filesystem::path UiSocketPath(const std::filesystem::path& runDir, int pid);

struct UiReply {
  bool ok = false;
  std::string error;
  std::string payload;
};

// Sends one request and reads the answer; a reply with ok=false and the reason when the
// process cannot be reached or does not answer within timeoutMs (real time).
UiReply UiRequest(const std::filesystem::path& socket, const std::vector<std::string>& fields,
                  int timeoutMs = 5000);

}  // namespace zorvex::platform::ui
