// The data update with the real programs on a headless device: the settings sheet is opened
// with `zorvex-device settings` and driven only through `zorvex-device ui`; "Check for updates"
// starts the installed update tool against a local update server serving the demo data set,
// which adds card provider 4. A card call through that new provider then dials its access
// number.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "core/registry_schema.h"
#include "platform/base/device.h"
#include "platform/base/text.h"
#include "platform/process/process.h"
#include "platform/registry/volatile_registry.h"
#include "platform/services/device_services.h"
#include "tests/applet/applet_device.h"
#include "tests/support/read_all.h"
#include "tests/update/loopback_server.h"

namespace zorvex {
namespace {

namespace fs = std::filesystem;

using test::kBin;
using test::kPackage;
using test::ReadAll;
using test::WaitFor;
const fs::path kDemoSite = fs::path(ZORVEX_BUILD_DIR) / "update" / "demo-site" / "zorvex";
// Provider 4 of the demo update and its Berlin access number (data/update-demo/voxtera.txt).
constexpr const char* kNewProvider = "Voxtera Travel Card";
constexpr const char* kNewAccess = "03023125160";
constexpr const char* kAccount = "556677";
constexpr const char* kPin = "4321";

using UpdateProcessTest = test::AppletDeviceTest;

TEST_F(UpdateProcessTest, CheckForUpdatesInstallsANewProviderThatCardCallsThenUse) {
  MustRun("zorvex-device", {"create"});
  MustRun("zorvex-device", {"install", kPackage.string()});
  MustRun("zorvex-device", {"start"});
  started_ = true;
  ASSERT_FALSE(fs::exists(InstallDir() / "voxtera.dat"));

  // The update server, on a free loopback port, serves the demo data set.
  test::LoopbackServer server;
  for (const auto& entry : fs::directory_iterator(kDemoSite)) {
    server.Route("/zorvex/" + entry.path().filename().string(),
                 {test::Reply::Body, ReadAll(entry.path())});
  }
  MustRun("zorvex-device", {"reg", "set", "HKCU\\Software\\Orvane\\Zorvex\\Update", "Server",
                            "--sz", server.Origin() + "/zorvex"});

  // A person opens the settings, goes to the Update tab and checks for updates.
  auto [code, opened] = Tool("zorvex-device", {"settings"});
  ASSERT_EQ(code, 0) << opened << Logs();
  ASSERT_NE(opened.find("pid "), std::string::npos) << opened;
  settingsPid_ = std::atoi(opened.c_str() + opened.find("pid ") + 4);
  Ui({"tab", "3"});
  ASSERT_NO_FATAL_FAILURE(
      WaitForScreen({"tab[3]* \"Update\"", "Button #1017 \"Check for updates\""}));
  Ui({"click", "1017"});
  ASSERT_NO_FATAL_FAILURE(WaitForScreen({"Data were updated successfully"}));
  Ui({"click", "1"});
  ASSERT_NO_FATAL_FAILURE(WaitForScreen({"tab[3]* \"Update\""}));
  EXPECT_EQ(Dump().find("Data were updated successfully"), std::string::npos);
  Ui({"close"});
  EXPECT_TRUE(WaitFor(std::chrono::seconds(60), [&] { return ::kill(settingsPid_, 0) != 0; }))
      << Logs();

  // The new tables are installed: provider 4 with its access numbers.
  std::string access = Single("zorvex-data", {"dump", (InstallDir() / "voxtera.dat").string()});
  EXPECT_NE(access.find(kNewAccess), std::string::npos) << access;

  // A profile on the new provider, every call through the card without asking.
  std::string sequence =
      Single("zorvex-data", {"sequence", "encode", "access", "wait:2", "account", "pin", "dest"});
  MustRun("zorvex-data", {"profiles", "add", "--name", "Voxtera", "--account", kAccount,
                          "--provider", "4", "--home-country", "276", "--pin", kPin});
  std::string profiles = Single("zorvex-data", {"profiles", "list", "--json"});
  EXPECT_NE(profiles.find(kNewProvider), std::string::npos) << profiles;
  MustRun("zorvex-data",
          {"cards", "set", "--provider", "4", "--location", "49", "--home", "49", "--kind",
           "international", "--access", kNewAccess, "--sequence", sequence});
  MustRun("zorvex-data", {"publish", "--enable", "1", "--location", "276"});
  MustRun("zorvex-device",
          {"reg", "set", "HKCU\\Software\\Orvane\\Zorvex", "PhoneSettings", "--dword", "2"});

  std::string dialed = "+12125550142";
  std::string composed = Single(
      "zorvex-data", {"compose", "--kind", "international", "--sequence", sequence, "--access",
                      kNewAccess, "--account", kAccount, "--pin", kPin, "--dest", dialed});
  ASSERT_EQ(composed.rfind(kNewAccess, 0), 0u) << composed;
  ExpectCardCall(dialed, composed);
}

}  // namespace
}  // namespace zorvex
