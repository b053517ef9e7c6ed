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
#include "platform/device.h"
#include "platform/device_services.h"
#include "platform/phone_client.h"
#include "platform/process.h"
#include "platform/registry_volatile.h"
#include "platform/text.h"
#include "tests/update/loopback_server.h"

namespace zorvex {
namespace {

namespace fs = std::filesystem;
using platform::CallState;

const fs::path kBin = fs::path(ZORVEX_BUILD_DIR) / "bin";
const fs::path kPackage = fs::path(ZORVEX_BUILD_DIR) / "package";
const fs::path kDemoSite = fs::path(ZORVEX_BUILD_DIR) / "update" / "demo-site" / "zorvex";
// Provider 4 of the demo update and its Berlin access number (data/update-demo/voxtera.txt).
constexpr const char* kNewProvider = "Voxtera Travel Card";
constexpr const char* kNewAccess = "03023125160";
constexpr const char* kAccount = "556677";
constexpr const char* kPin = "4321";

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Waits for cond with a generous deadline (the machine may be loaded), looking every 50 ms.
bool WaitFor(int seconds, const std::function<bool()>& cond) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

class UpdateProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "zorvex-update-page-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    root_ = dir_ / "device";
  }
  void TearDown() override {
    if (settingsPid_ > 0 && ::kill(settingsPid_, 0) == 0) ::kill(settingsPid_, SIGKILL);
    if (started_) Tool("zorvex-device", {"stop"});
    registry_.reset();
    platform::ClearVolatileState(root_, nullptr);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Runs a program of the build on the device (headless windows); its exit code and output.
  std::pair<int, std::string> Tool(const std::string& program,
                                   const std::vector<std::string>& args) {
    fs::path out = dir_ / ("run-" + std::to_string(++runs_) + ".out");
    std::string error;
    auto p = platform::SpawnHostProgram(kBin / program, args,
                                        {"ZORVEX_DEVICE=" + root_.string(), "ZORVEX_UI=headless"},
                                        out, &error);
    if (!p) return {-1, error};
    if (p->Wait(60000) != platform::WaitResult::Exited) p->Terminate(-1);
    return {p->ExitCode().value_or(-1), ReadAll(out)};
  }
  void MustRun(const std::string& program, const std::vector<std::string>& args) {
    auto [code, output] = Tool(program, args);
    ASSERT_EQ(code, 0) << program << " " << (args.empty() ? "" : args[0]) << ": " << output;
  }
  std::string Single(const std::string& program, const std::vector<std::string>& args) {
    auto [code, output] = Tool(program, args);
    EXPECT_EQ(code, 0) << output;
    while (!output.empty() && output.back() == '\n') output.pop_back();
    return output;
  }
  std::string Dump() { return Tool("zorvex-device", {"ui", "dump"}).second; }
  // Waits until the device's windows show every text.
  void WaitForScreen(const std::vector<std::string>& texts) {
    std::string dump;
    bool shown = WaitFor(120, [&] {
      dump = Dump();
      for (const auto& t : texts) {
        if (dump.find(t) == std::string::npos) return false;
      }
      return true;
    });
    ASSERT_TRUE(shown) << "waiting for \"" << texts.back() << "\"; the screen:\n" << dump << Logs();
  }
  void Ui(const std::vector<std::string>& request) {
    std::vector<std::string> args{"ui"};
    args.insert(args.end(), request.begin(), request.end());
    MustRun("zorvex-device", args);
  }
  platform::Registry& Registry() {
    if (!registry_) {
      std::string error;
      registry_ = platform::OpenDeviceRegistry(platform::Device(root_), &error);
      EXPECT_TRUE(registry_) << error;
    }
    return *registry_;
  }
  std::string Logs() {
    std::string all;
    for (const char* name : {"control-panel.log", "phone.log", "services.log"}) {
      all += std::string("--- ") + name + "\n" + ReadAll(root_ / "run" / name);
    }
    return all + "--- update.log\n" + ReadAll(InstallDir() / "update.log");
  }
  fs::path InstallDir() const { return root_ / "fs" / "Program Files" / "Orvane" / "Zorvex"; }

  fs::path dir_, root_;
  bool started_ = false;
  int runs_ = 0;
  int settingsPid_ = 0;
  std::unique_ptr<platform::Registry> registry_;
};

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
  EXPECT_TRUE(WaitFor(60, [&] { return ::kill(settingsPid_, 0) != 0; })) << Logs();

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
  MustRun("zorvex-device", {"phone", "dial", dialed});
  platform::PhoneClient phone{platform::Device(root_)};
  std::string seen;
  ASSERT_TRUE(WaitFor(120,
                      [&] {
                        auto s = phone.Status();
                        if (!s || s->state != CallState::Talking) return false;
                        seen = platform::Utf16ToUtf8(
                            schema::Read(Registry(), schema::kCallerNumber).value_or(u""));
                        return seen == composed;
                      }))
      << "dialed " << dialed << ", talking to " << seen << "\n"
      << Logs();
  MustRun("zorvex-device", {"phone", "hangup"});
}

}  // namespace
}  // namespace zorvex
