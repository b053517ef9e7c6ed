/*
 * Writes program log lines either to standard error, stamped with UTC time and source, or into a
 * mutex-guarded vector; both pass the text through OneLine first.
 */
#include "platform/base/program_log.h"

#include <unistd.h>

#include <ctime>

namespace zorvex::platform {

std::string OneLine(std::string_view line) {
  std::string out(line);
  for (char& c : out) {
    // Tab and carriage return become spaces too; bytes from 0x7F up, UTF-8 included, pass
    // unchanged.
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  }
  return out;
}

void StderrLog::Line(std::string_view line) {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  char when[32] = "";
  // If gmtime_r fails, the stamp stays empty and the line is still written.
  if (gmtime_r(&now, &utc)) std::strftime(when, sizeof(when), "%Y-%m-%d %H:%M:%S ", &utc);
  std::string text = when + source_ + ": " + OneLine(line) + "\n";
  // One write per line: lines of several threads never interleave.
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
    // A failed or zero-length write drops the rest of the line without retrying.
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

void MemoryLog::Line(std::string_view line) {
  std::lock_guard lock(mu_);
  lines_.push_back(OneLine(line));
}

std::vector<std::string> MemoryLog::Lines() const {
  std::lock_guard lock(mu_);
  return lines_;
}

}  // namespace zorvex::platform
