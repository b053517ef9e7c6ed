// A program's own log: one line per thing it decided, for the person who asks afterwards what
// happened and why. A device program's standard error goes to run/<program>.log, where
// 'zorvex-device log' shows it. What is written is the caller's choice; a log never holds a
// dial string, an account number or a PIN (callers name a number by its length).
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace zorvex::platform {

class ProgramLog {
 public:
  virtual ~ProgramLog() = default;
  // Writes one line. A line break inside `line` is written as a space, so one call is always
  // one line. Never fails visibly: a log that cannot be written loses the line. Safe for
  // concurrent use.
  virtual void Line(std::string_view line) = 0;
};

// Lines on the process's standard error, each preceded by the UTC time and `source`:
// "2026-12-16 23:56:01 zorvex: let through: interception is off".
class StderrLog final : public ProgramLog {
 public:
  explicit StderrLog(std::string source) : source_(std::move(source)) {}
  void Line(std::string_view line) override;

 private:
  std::string source_;
};

// Keeps the lines in memory (tests).
class MemoryLog final : public ProgramLog {
 public:
  void Line(std::string_view line) override;
  std::vector<std::string> Lines() const;

 private:
  mutable std::mutex mu_;
  std::vector<std::string> lines_;
};

// The line as written: line breaks and other control characters become spaces.
std::string OneLine(std::string_view line);

}  // namespace zorvex::platform
