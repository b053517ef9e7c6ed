// The Card settings page in the applet loaded by the real control panel, driven through
// `zorvex-device ui`: the page is made from its resources in the shared library, says that
// there is no profile yet, and its controls are reached from the sheet.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <thread>

#include "tests/support/temp_device.h"

namespace zorvex {
namespace {

using test::RunOnDevice;
using test::TempDevice;

bool Alive(int pid) { return pid > 0 && ::kill(pid, 0) == 0; }

TEST(CardSettingsProcessTest, ThePageOpensInTheControlPanelAndIsDrivenFromTheCommandLine) {
  ::setenv("ZORVEX_UI", "headless", 1);
  const std::filesystem::path tool = ZORVEX_DEVICE_TOOL;
  TempDevice device;
  device.Install(ZORVEX_CPL_FILE, "\\Windows\\Zorvex.cpl", false);
  auto open = RunOnDevice(device, tool, {"settings"});
  ASSERT_EQ(open.exitCode, 0) << open.out;
  int pid = std::atoi(open.out.c_str() + open.out.find("pid ") + 4);
  auto tab = RunOnDevice(device, tool, {"ui", "tab", "1"});
  ASSERT_EQ(tab.exitCode, 0) << tab.out;

  // Every message box the page shows is answered (a missing table may come first), until the
  // page stands alone.
  bool toldNoProfile = false, ready = false;
  std::string dump;
  for (int i = 0; i < 400 && !ready; ++i) {
    dump = RunOnDevice(device, tool, {"ui", "dump", "--all"}).out;  // hidden controls too
    if (dump.find("[message box") != std::string::npos) {
      toldNoProfile |= dump.find(
                           "You should add a calling card before editing provider\\nTap "
                           "button New...") != std::string::npos;
      RunOnDevice(device, tool, {"ui", "click", "1"});
    } else if (dump.find("tab[1]* \"Card settings\"") != std::string::npos) {
      ready = true;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
  }
  ASSERT_TRUE(ready) << dump;
  EXPECT_TRUE(toldNoProfile) << dump;
  for (const char* control : {"Edit #1052 \"\" read-only", "ComboBox #1008",
                              "Button #1053 \"Detect\"", "Button #1018 \"International calls\"",
                              "Button #1019 \"Local calls\"", "Button #1020 \"Home calls\""}) {
    EXPECT_NE(dump.find(control), std::string::npos) << control << "\n" << dump;
  }
  // The page's controls are found from the sheet; without a profile they refuse a person.
  auto detect = RunOnDevice(device, tool, {"ui", "click", "1053"});
  EXPECT_NE(detect.exitCode, 0);
  EXPECT_NE(detect.out.find("disabled"), std::string::npos) << detect.out;

  RunOnDevice(device, tool, {"ui", "close"});
  for (int i = 0; i < 400 && Alive(pid); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  EXPECT_FALSE(Alive(pid));
  if (Alive(pid)) ::kill(pid, SIGKILL);
}

}  // namespace
}  // namespace zorvex
