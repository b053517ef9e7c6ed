// A throw-away device for process tests, and a way to run the device tool on it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/device.h"
#include "tests/support/tool_run.h"

namespace zorvex::test {

class TempDevice {
 public:
  // A created device (registry, fs/, run/) in a fresh temporary directory.
  TempDevice();
  ~TempDevice();
  TempDevice(const TempDevice&) = delete;
  TempDevice& operator=(const TempDevice&) = delete;

  const platform::Device& device() const { return device_; }
  const std::filesystem::path& root() const { return device_.Root(); }
  // Copies a host file into the device file system at a device path ("\Windows\x.dll").
  void Install(const std::filesystem::path& host, const std::string& devicePath, bool executable);

 private:
  platform::Device device_;
};

// Runs program with args on the device (ZORVEX_DEVICE set), waiting at most 30 s. Its stdout
// and stderr go together into out, in the order written (err stays empty).
ToolRun RunOnDevice(const TempDevice& device, const std::filesystem::path& program,
                    const std::vector<std::string>& args);

}  // namespace zorvex::test
