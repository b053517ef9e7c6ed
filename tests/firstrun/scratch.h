// What the first-hour tests share: a scratch directory that goes away with the test, the build's
// programs run on a device in it, and waiting for a state with a generous deadline.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/tool_run.h"
#include "tests/support/wait_for.h"

namespace zorvex::test {

inline const std::filesystem::path kBuildBin = std::filesystem::path(ZORVEX_BUILD_DIR) / "bin";
inline const std::filesystem::path kSourceDir = ZORVEX_SOURCE_DIR;

// Whether the process has ended (gone, or a zombie not yet reaped).
bool ProcessGone(int pid);

class Scratch {
 public:
  Scratch();
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  const std::filesystem::path& dir() const { return dir_; }

  // A program of the build (bin/NAME) on the device at root; each run has its own files.
  ToolRun Run(const std::string& program, const std::vector<std::string>& args,
              const std::filesystem::path& root, std::string_view input = {},
              std::map<std::string, std::string> env = {});

 private:
  std::filesystem::path dir_;
  int runs_ = 0;
};

}  // namespace zorvex::test
