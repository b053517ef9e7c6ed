// The update tool's log, "update.log": one line per step, each with its UTC time, in the
// device's 8-bit code page with CR LF line ends, so the settings applet can show it.
//
// Each line is appended and synced as it is made, so a tool killed at any moment leaves the
// steps it reached. Appending needs room only for the line itself, never for a second copy of
// the log: on a nearly full disk the log still says why the update failed. Lines never carry
// a secret; addresses are logged without user name or password.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/clock.h"
#include "platform/files/files.h"

namespace zorvex::update {

class UpdateLog {
 public:
  // Starts an empty log at devicePath (the previous run's log is replaced).
  UpdateLog(platform::FileSystem& files, platform::Clock& clock, std::u16string devicePath);

  // Appends "YYYY-MM-DD hh:mm:ss text"; text is UTF-8. A line that cannot be written is kept
  // and written with the next one.
  void Line(std::string_view text);

  // The log as written so far (8-bit code page).
  const std::string& text() const { return text_; }

 private:
  platform::FileSystem& files_;
  platform::Clock& clock_;
  std::u16string path_;
  std::string text_;
  size_t written_ = 0;  // the bytes of text_ in the file
};

// "2026-01-01 00:00:00" for a file time.
std::string FormatUtc(platform::FileTime time);

}  // namespace zorvex::update
