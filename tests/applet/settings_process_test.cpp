// The settings on a headless device, with the real programs: `zorvex-device settings` opens the
// sheet in a control panel of its own; `ui dump` shows the five tabs; a second `settings`
// (another control panel, another load of the applet) brings the open sheet forward instead
// of opening a second one; the sheet is then driven and closed through `zorvex-device ui`.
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

const std::filesystem::path kDeviceTool = ZORVEX_DEVICE_TOOL;

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

bool Alive(int pid) { return pid > 0 && ::kill(pid, 0) == 0; }

TEST(SettingsProcessTest, OneSheetPerDeviceDrivenFromTheCommandLine) {
  ::setenv("ZORVEX_UI", "headless", 1);
  TempDevice device;
  device.Install(ZORVEX_CPL_FILE, "\\Windows\\Zorvex.cpl", false);

  // The control panel finds the applet and reads its name and information.
  auto list = RunOnDevice(device, ZORVEX_CONTROL_PANEL, {"--list"});
  EXPECT_EQ(list.exitCode, 0) << list.out;
  EXPECT_NE(list.out.find("Zorvex.cpl\tOrvane Zorvex\tSettings of the Zorvex"), std::string::npos)
      << list.out;

  auto first = RunOnDevice(device, kDeviceTool, {"settings"});
  ASSERT_EQ(first.exitCode, 0) << first.out;
  ASSERT_NE(first.out.find("settings: open (pid "), std::string::npos) << first.out;
  int pid = std::atoi(first.out.c_str() + first.out.find("pid ") + 4);
  ASSERT_TRUE(Alive(pid));

  auto dump = RunOnDevice(device, kDeviceTool, {"ui", "dump"});
  ASSERT_EQ(dump.exitCode, 0) << dump.out;
  for (const char* tab : {"tab[0]* \"General\"", "tab[1] \"Card settings\"",
                          "tab[2] \"Phone settings\"", "tab[3] \"Update\"", "tab[4] \"About\""}) {
    EXPECT_NE(dump.out.find(tab), std::string::npos) << tab << "\n" << dump.out;
  }

  auto second = RunOnDevice(device, kDeviceTool, {"settings"});
  ASSERT_EQ(second.exitCode, 0) << second.out;
  EXPECT_NE(second.out.find("already open (pid " + std::to_string(pid) + ")"), std::string::npos)
      << second.out;
  dump = RunOnDevice(device, kDeviceTool, {"ui", "dump"});
  EXPECT_EQ(Count(dump.out, "Dialog \"Zorvex 1.0\""), 1u) << dump.out;

  // A person picks the About tab, then closes the sheet; the control panel ends with it.
  auto tab = RunOnDevice(device, kDeviceTool, {"ui", "tab", "4"});
  EXPECT_EQ(tab.exitCode, 0) << tab.out;
  bool picked = false;
  for (int i = 0; i < 200 && !picked; ++i) {
    dump = RunOnDevice(device, kDeviceTool, {"ui", "dump"});
    picked = dump.out.find("tab[4]* \"About\"") != std::string::npos;
    if (!picked) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(picked) << dump.out;
  EXPECT_NE(dump.out.find("Static #1053 \"About\""), std::string::npos) << dump.out;
  auto close = RunOnDevice(device, kDeviceTool, {"ui", "close"});
  EXPECT_EQ(close.exitCode, 0) << close.out;
  for (int i = 0; i < 400 && Alive(pid); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  EXPECT_FALSE(Alive(pid));
  if (Alive(pid)) ::kill(pid, SIGKILL);
}

}  // namespace
}  // namespace zorvex
