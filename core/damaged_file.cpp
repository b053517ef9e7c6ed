#include "core/damaged_file.h"

#include <chrono>
#include <cstdio>

#include "platform/base/text.h"

namespace zorvex {

std::u16string DamagedStamp(platform::FileTime now) {
  using namespace std::chrono;
  // File time counts 100 ns from 1601-01-01; the Unix epoch is 11 644 473 600 s later.
  constexpr int64_t kUnixEpochSeconds = 11644473600;
  sys_seconds at{seconds{now / 10000000 - kUnixEpochSeconds}};
  sys_days day = floor<days>(at);
  year_month_day date{day};
  hh_mm_ss time{at - day};
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02u%02uT%02d%02d%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return platform::Utf8ToUtf16(text);
}

std::u16string DamagedCopyPath(std::u16string_view path, std::u16string_view stamp) {
  return std::u16string(path) + u".damaged-" + std::u16string(stamp);
}

std::optional<std::u16string> KeepDamagedCopy(platform::FileSystem& files, std::u16string_view path,
                                              std::u16string_view stamp,
                                              std::vector<uint8_t>* kept) {
  platform::ReadResult r = files.ReadWholeFile(path);
  const bool unreadable = r.status == platform::ReadStatus::CannotOpen;
  if (unreadable && !files.AnyEntry(path)) return std::u16string();
  if (!unreadable && r.status != platform::ReadStatus::Ok) return std::nullopt;
  // Never overwrite an earlier copy: each may be the only one of what it held.
  std::u16string copy = DamagedCopyPath(path, stamp);
  for (int n = 2; files.AnyEntry(copy); ++n) {
    if (n > 99) return std::nullopt;
    copy = DamagedCopyPath(path, stamp) + u"-" + platform::Utf8ToUtf16(std::to_string(n));
  }
  // What cannot be read (a link, a FIFO, a file without permission) is kept by moving it
  // aside as it is: its name is then free for the new file.
  if (unreadable) return files.RenameEntry(path, copy) ? std::optional(copy) : std::nullopt;
  if (!files.ReplaceFile(copy, r.bytes)) return std::nullopt;
  if (kept) *kept = std::move(r.bytes);
  return copy;
}

}  // namespace zorvex
