#include "tests/support/temp_device.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>

#include "platform/base/text.h"
#include "platform/process/process.h"
#include "platform/services/device_services.h"
#include "tests/support/read_all.h"

namespace zorvex::test {

namespace fs = std::filesystem;

namespace {
fs::path FreshRoot() {
  static std::atomic<int> counter{0};
  // Short names: the phone's socket path must fit a socket address.
  auto root = fs::temp_directory_path() /
              ("zvd" + std::to_string(getpid()) + "-" + std::to_string(counter++));
  fs::remove_all(root);
  return root;
}
}  // namespace

TempDevice::TempDevice() : device_(FreshRoot()) {
  fs::create_directories(device_.FsRoot() / "Windows");
  fs::create_directories(device_.RunDir());
  std::string error;
  auto registry = platform::OpenDeviceRegistry(device_, &error);
  EXPECT_TRUE(registry) << error;
  EXPECT_TRUE(device_.Exists());
}

TempDevice::~TempDevice() {
  std::error_code ec;
  fs::remove_all(device_.Root(), ec);
}

void TempDevice::Install(const fs::path& host, const std::string& devicePath, bool executable) {
  auto target = device_.HostPath(platform::Utf8ToUtf16(devicePath));
  ASSERT_TRUE(target) << devicePath;
  fs::create_directories(target->parent_path());
  fs::copy_file(host, *target, fs::copy_options::overwrite_existing);
  fs::permissions(
      *target, executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
}

ToolRun RunOnDevice(const TempDevice& device, const fs::path& program,
                    const std::vector<std::string>& args) {
  static std::atomic<int> counter{0};
  fs::path out = device.root() / ("tool-" + std::to_string(counter++) + ".out");
  std::string error;
  auto child = platform::SpawnHostProgram(program, args,
                                          {"ZORVEX_DEVICE=" + device.root().string()}, out, &error);
  ToolRun run;
  if (!child) {
    run.out = error;
    return run;
  }
  if (child->Wait(30000) != platform::WaitResult::Exited) child->Terminate(-1);
  run.exitCode = child->ExitCode().value_or(-1);
  run.out = ReadAll(out);
  fs::remove(out);
  return run;
}

}  // namespace zorvex::test
