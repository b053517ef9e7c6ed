// Both Dialgate programs as real processes: usage, errors, and a start on a created device
// that shows the dialog (the timing hook ends it as Cancel once it is on screen).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/process/process.h"
#include "tests/support/read_all.h"
#include "tests/support/temp_device.h"
#include "ui/run_dir_windows.h"

namespace zorvex::dialgate {
namespace {

namespace fs = std::filesystem;
using zorvex::test::ReadAll;
using zorvex::test::TempDevice;

struct Program {
  const char* name;
  const char* path;
};
const Program kPrograms[] = {{"Dialgate", DIALGATE_TOUCH_PROGRAM},
                             {"DialgateKeypad", DIALGATE_KEYPAD_PROGRAM}};

struct Outcome {
  int exitCode = -1;
  std::string output;
};

// The output goes into outDir, so that a device that is not there can be named too.
Outcome Start(const Program& program, const fs::path& deviceRoot, const fs::path& outDir,
              const std::vector<std::string>& args) {
  fs::path out = outDir / (std::string(program.name) + ".out");
  fs::remove(out);
  std::string error;
  auto child = platform::SpawnHostProgram(program.path, args,
                                          {"ZORVEX_DEVICE=" + deviceRoot.string(),
                                           "ZORVEX_UI=headless", "ZORVEX_DIALGATE_EXIT_ON_SHOW=1"},
                                          out, &error);
  if (!child) return {-1, error};
  if (child->Wait(30000) != platform::WaitResult::Exited) child->Terminate(-1);
  return {child->ExitCode().value_or(-1), ReadAll(out)};
}

TEST(DialgateProgram, UsageErrorsAndAStartOnADevice) {
  TempDevice device;
  fs::path missing = device.root() / "absent";
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.name);
    Outcome help = Start(program, device.root(), device.root(), {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.output.find(std::string("Usage: ") + program.name + " NUMBER"),
              std::string::npos)
        << help.output;

    Outcome bad = Start(program, device.root(), device.root(), {"--verbose"});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_EQ(bad.output.rfind(std::string(program.name) + ": unknown option '--verbose'", 0), 0u)
        << bad.output;

    Outcome noDevice = Start(program, missing, device.root(), {"+44 20 7946 0999"});
    EXPECT_EQ(noDevice.exitCode, 1);
    EXPECT_EQ(noDevice.output.rfind(std::string(program.name) + ": ", 0), 0u) << noDevice.output;

    // No tables and no settings on the device: the dialog still comes up, with empty lists.
    Outcome shown = Start(program, device.root(), device.root(), {"+44 (20) 7946-0999"});
    EXPECT_EQ(shown.exitCode, 0) << shown.output;
    EXPECT_NE(shown.output.find("shown"), std::string::npos) << shown.output;
  }
}

// The first instance's dialog, as the device lists it; false when it did not come up in time.
bool WaitForListedDialog(const TempDevice& device, int pid) {
  platform::ui::RunDirWindows windows(device.device().RunDir());
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    for (const auto& entry : windows.List()) {
      if (entry.pid == pid && entry.title == u"Orvane Zorvex" && entry.visible) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// A second Dialgate on the device finds the first one's dialog in the device's window list and
// closes it, as Cancel, before it shows its own; the first program then ends by itself.
TEST(DialgateProgram, SecondInstanceClosesTheFirstOnTheDevice) {
  TempDevice device;
  std::string error;
  auto first =
      platform::SpawnHostProgram(DIALGATE_TOUCH_PROGRAM, {"+44 20 7946 0100"},
                                 {"ZORVEX_DEVICE=" + device.root().string(), "ZORVEX_UI=headless"},
                                 device.root() / "first.out", &error);
  ASSERT_TRUE(first) << error;
  if (!WaitForListedDialog(device, first->Id())) {
    first->Terminate(-1);
    FAIL() << "the first dialog never showed: " << ReadAll(device.root() / "first.out");
  }
  Outcome second = Start(kPrograms[0], device.root(), device.root(), {"+44 20 7946 0200"});
  EXPECT_EQ(second.exitCode, 0) << second.output;
  EXPECT_NE(second.output.find("shown"), std::string::npos) << second.output;
  ASSERT_EQ(first->Wait(20000), platform::WaitResult::Exited) << "the first dialog stayed";
  EXPECT_EQ(first->ExitCode(), 0);
}

}  // namespace
}  // namespace zorvex::dialgate
