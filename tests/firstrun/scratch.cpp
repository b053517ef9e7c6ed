/*
 * Gives each test its own directory, made by mkdtemp and removed with everything in it when the
 * Scratch is destroyed. Run starts a build program against a device root, and every call gets a
 * fresh numbered run-N working directory. If mkdtemp fails, dir() stays empty, and tests check for
 * that before going on.
 */
#include "tests/firstrun/scratch.h"

#include <signal.h>
#include <stdlib.h>

#include <cerrno>
#include <fstream>

namespace zorvex::test {

namespace fs = std::filesystem;

bool ProcessGone(int pid) {
  if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  auto paren = all.rfind(')');
  // The state letter sits two characters after the last ')', because the command name in
  // parentheses may itself contain ')'; for "42 (a) b) Z 1" it is 'Z'. A missing or short file
  // counts as not gone.
  if (paren == std::string::npos || paren + 2 >= all.size()) return false;
  return all[paren + 2] == 'Z' || all[paren + 2] == 'X';
}

Scratch::Scratch() {
  std::string pattern = (fs::temp_directory_path() / "zorvex-firstrun-XXXXXX").string();
  if (::mkdtemp(pattern.data())) dir_ = pattern;
}

Scratch::~Scratch() {
  std::error_code ec;
  if (!dir_.empty()) fs::remove_all(dir_, ec);
}

ToolRun Scratch::Run(const std::string& program, const std::vector<std::string>& args,
                     const fs::path& root, std::string_view input,
                     std::map<std::string, std::string> env) {
  fs::path files = dir_ / ("run-" + std::to_string(++runs_));
  fs::create_directories(files);
  // emplace keeps a value the caller already put in env, so a caller's ZORVEX_DEVICE or ZORVEX_UI
  // wins over these defaults.
  env.emplace("ZORVEX_DEVICE", root.string());
  env.emplace("ZORVEX_UI", "headless");
  return RunTool(kBuildBin / program, args, files, input, env);
}

}  // namespace zorvex::test
