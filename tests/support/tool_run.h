// Runs a command-line tool as a real process for the tool tests: an argument vector (no
// shell), stdin from a string, stdout and stderr captured through files (so a large input or
// output never blocks on a pipe), a generous deadline.
#pragma once

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace zorvex::test {

struct ToolRun {
  int exitCode = -1;  // 128 + signal when killed
  std::string out, err;

  std::vector<std::string> outLines() const {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
};

// env entries are set on top of this process's environment. scratch is a directory the run
// may use for its stdin/stdout/stderr files. A tool that does not finish within a minute is
// killed and the test fails.
ToolRun RunTool(const std::filesystem::path& program, const std::vector<std::string>& args,
                const std::filesystem::path& scratch, std::string_view input = {},
                const std::map<std::string, std::string>& env = {});

}  // namespace zorvex::test
