// The device programs zorvex-device starts (the radio, the services host, the control panel)
// live beside it in the build's bin/. One that is missing was not built: the error says which
// command builds it.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace zorvex::device_tool {

// The program's path beside this one; empty with a message in *error when it is not there.
inline std::filesystem::path SiblingProgram(const std::string& name, std::string* error) {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / name;
  if (ec || !std::filesystem::is_regular_file(path, ec)) {
    *error = name + " is not built (no " + path.string() +
             "): run ./zorvex run or ./zorvex build in the checkout";
    return {};
  }
  return path;
}

}  // namespace zorvex::device_tool
