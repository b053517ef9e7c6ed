// The sheet's OK in the real control panel against another program of the device: a tool that
// changes a PIN while the sheet is open. The sheet's OK then saves nothing over that change,
// says so, and the PIN is kept.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "core/registry_schema.h"
#include "core/table_file.h"
#include "platform/services/device_services.h"
#include "tests/support/table_fixture.h"
#include "tests/support/temp_device.h"

namespace zorvex {
namespace {

namespace fs = std::filesystem;
using test::RunOnDevice;
using test::TempDevice;

const fs::path kDeviceTool = ZORVEX_DEVICE_TOOL;
const fs::path kDataTool = ZORVEX_DATA_TOOL;

bool Alive(int pid) { return pid > 0 && ::kill(pid, 0) == 0; }

class OkProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("ZORVEX_UI", "headless", 1);
    device.Install(ZORVEX_CPL_FILE, "\\Windows\\Zorvex.cpl", false);
    {
      std::string error;
      auto reg = platform::OpenDeviceRegistry(device.device(), &error);
      ASSERT_TRUE(reg) << error;
      ASSERT_TRUE(schema::Write(*reg, schema::kInstallDir, schema::kDefaultInstallDir));
      ASSERT_TRUE(schema::Write(*reg, schema::kCurrentLocation, 1));
    }
    const fs::path install = *device.device().HostPath(schema::kDefaultInstallDir);
    fs::create_directories(install);
    auto put = [&](const char* name, std::string_view text) {
      test::PutHostTable(install / name, text);
    };
    put("country.dat", "1;United Kingdom;44\r\n");
    put("manufacturers.dat", "7;acme;Acme Cards\r\n");
    put("acme.dat", "44;0800444;\r\n");
    for (auto args : std::vector<std::vector<std::string>>{
             {"profiles", "add", "--name", "Demo", "--account", "5550001", "--provider", "7",
              "--home-country", "1", "--pin", "4711"},
             {"publish", "--location", "1"}}) {
      auto run = RunOnDevice(device, kDataTool, args);
      ASSERT_EQ(run.exitCode, 0) << run.out;
    }
    auto open = RunOnDevice(device, kDeviceTool, {"settings"});
    ASSERT_EQ(open.exitCode, 0) << open.out;
    pid = std::atoi(open.out.c_str() + open.out.find("pid ") + 4);
    ASSERT_TRUE(WaitForDump(
        [](const std::string& d) { return d.find("tab[0]* \"General\"") != std::string::npos; }));
  }

  void TearDown() override {
    RunOnDevice(device, kDeviceTool, {"ui", "close"});
    for (int i = 0; i < 400 && Alive(pid); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    if (Alive(pid)) ::kill(pid, SIGKILL);
  }

  // Waits (at most 20 s) until the device's windows show what `ready` looks for.
  bool WaitForDump(const std::function<bool(const std::string&)>& ready) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
      dump = RunOnDevice(device, kDeviceTool, {"ui", "dump"}).out;
      if (ready(dump)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
  }
  bool WaitForMessage() {
    return WaitForDump(
        [](const std::string& d) { return d.find("[message box") != std::string::npos; });
  }

  // The published card as the call-time dialog would read it.
  std::optional<std::u16string> PublishedPin() {
    std::string error;
    auto reg = platform::OpenDeviceRegistry(device.device(), &error);
    EXPECT_TRUE(reg) << error;
    return reg ? schema::Read(*reg, schema::kPin) : std::nullopt;
  }

  TempDevice device;
  int pid = 0;
  std::string dump;
};

// The case: nothing changed in the sheet, a PIN changed by the tool meanwhile; before,
// the OK pointed profiles.dat at the PIN the tool had pruned, and both PINs were gone.
TEST_F(OkProcessTest, ATooledChangeWhileTheSheetIsOpenIsNeverSavedOver) {
  const auto published = PublishedPin();
  auto edit = RunOnDevice(device, kDataTool, {"profiles", "edit", "0", "--pin", "9999"});
  ASSERT_EQ(edit.exitCode, 0) << edit.out;

  ASSERT_EQ(RunOnDevice(device, kDeviceTool, {"ui", "click", "1"}).exitCode, 0);
  ASSERT_TRUE(WaitForMessage()) << dump;
  EXPECT_NE(dump.find("profiles.dat (changed by another program while the settings were open)"),
            std::string::npos)
      << dump;
  EXPECT_NE(dump.find("Nothing was saved."), std::string::npos) << dump;
  RunOnDevice(device, kDeviceTool, {"ui", "click", "1"});  // the message's OK
  ASSERT_TRUE(WaitForDump([](const std::string& d) {
    return d.find("[message box") == std::string::npos && d.find("Zorvex 1.0") != std::string::npos;
  })) << dump;

  auto list = RunOnDevice(device, kDataTool, {"profiles", "list", "--show-pin", "--json"});
  EXPECT_NE(list.out.find("\"pin\":\"9999\""), std::string::npos) << list.out;
  EXPECT_EQ(PublishedPin(), published);  // the sheet published nothing over it
}

}  // namespace
}  // namespace zorvex
