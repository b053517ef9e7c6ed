#include "update/update_log.h"

#include <chrono>
#include <cstdio>

#include "platform/base/text.h"

namespace zorvex::update {

std::string FormatUtc(platform::FileTime time) {
  using namespace std::chrono;
  constexpr int64_t kUnixEpochAsFileTime = 116444736000000000LL;
  sys_seconds at{seconds((time - kUnixEpochAsFileTime) / 10000000)};
  sys_days day = floor<days>(at);
  year_month_day ymd{day};
  hh_mm_ss hms{at - day};
  char out[32];
  std::snprintf(out, sizeof out, "%04d-%02u-%02u %02d:%02d:%02d", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                static_cast<int>(hms.seconds().count()));
  return out;
}

UpdateLog::UpdateLog(platform::FileSystem& files, platform::Clock& clock, std::u16string devicePath)
    : files_(files), clock_(clock), path_(std::move(devicePath)) {
  // Lines are appended: the previous run's log must not stay in front of them.
  if (!files_.ReplaceFile(path_, {})) files_.RemoveFile(path_);
}

void UpdateLog::Line(std::string_view text) {
  std::string line = FormatUtc(clock_.Now()) + " " + std::string(text);
  // One step, one line: whatever a server sent cannot start a line of its own.
  for (char& c : line) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  text_ += platform::Utf16ToAnsi(platform::Utf8ToUtf16(line)) + "\r\n";
  std::span<const uint8_t> rest(reinterpret_cast<const uint8_t*>(text_.data()) + written_,
                                text_.size() - written_);
  if (files_.AppendToFile(path_, rest)) written_ = text_.size();
}

}  // namespace zorvex::update
