// Real child processes for the process tests: started with an argument vector (no shell),
// their output read through pipes, waited for with a deadline.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zorvex::test {

using Deadline = std::chrono::steady_clock::time_point;
inline Deadline After(std::chrono::milliseconds ms) {
  return std::chrono::steady_clock::now() + ms;
}
// Generous: a loaded machine runs these tests side by side.
inline constexpr std::chrono::seconds kPatience{20};

class ChildProcess {
 public:
  // argv[0] is the program's path. env entries are set (or, with an empty value, removed) on
  // top of this process's environment. Throws when the program cannot be started.
  explicit ChildProcess(const std::vector<std::string>& argv,
                        const std::map<std::string, std::string>& env = {});
  ~ChildProcess();  // kills a child still running
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The next line of the child's stdout (without newline); nullopt at the deadline or at EOF.
  std::optional<std::string> ReadLine(Deadline deadline);
  // The exit code (128 + signal when killed); nullopt when still running at the deadline.
  std::optional<int> Wait(Deadline deadline);
  void Kill();
  pid_t pid() const { return pid_; }

  // Everything the child wrote to stdout / stderr, once it has exited (Wait).
  const std::string& out() const { return out_; }
  const std::string& err() const { return err_; }

 private:
  // Moves whatever the pipes hold into the buffers; waits at most timeoutMs for some.
  void Pump(int timeoutMs);

  pid_t pid_ = -1;
  int outFd_ = -1, errFd_ = -1;
  std::string out_, err_;
  size_t lineStart_ = 0;  // how much of out_ ReadLine has handed out
  std::optional<int> exit_;
};

struct RunResult {
  int code = -1;
  std::string out, err;
};

// Runs a program to its end (killed at the deadline, code -1 then).
RunResult Run(const std::vector<std::string>& argv,
              const std::map<std::string, std::string>& env = {},
              Deadline deadline = After(kPatience));

}  // namespace zorvex::test
