// A headless device for the applet's process tests: the real programs of the build run on it
// (zorvex-device, zorvex-data, the control panel with Zorvex.cpl), the settings are driven
// only through `zorvex-device ui`, and every wait is for a state, with a generous deadline.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/registry_schema.h"
#include "platform/device.h"
#include "platform/device_services.h"
#include "platform/phone_client.h"
#include "platform/process.h"
#include "platform/registry_volatile.h"
#include "platform/text.h"

namespace zorvex::test {

namespace fs = std::filesystem;

inline const fs::path kBin = fs::path(ZORVEX_BUILD_DIR) / "bin";
inline const fs::path kPackage = fs::path(ZORVEX_BUILD_DIR) / "package";

inline std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Waits for cond with a generous deadline (the machine may be loaded), looking every 50 ms.
inline bool WaitFor(int seconds, const std::function<bool()>& cond) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

class AppletDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "zorvex-applet-device-XXXXXX").string();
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
  // Dials number as a person does and waits until the phone talks to composed (the card's
  // dial string), then hangs up.
  void ExpectCardCall(const std::string& number, const std::string& composed) {
    MustRun("zorvex-device", {"phone", "dial", number});
    platform::PhoneClient phone{platform::Device(root_)};
    std::string seen;
    ASSERT_TRUE(WaitFor(120,
                        [&] {
                          auto s = phone.Status();
                          if (!s || s->state != platform::CallState::Talking) return false;
                          seen = platform::Utf16ToUtf8(
                              schema::Read(Registry(), schema::kCallerNumber).value_or(u""));
                          return seen == composed;
                        }))
        << "dialed " << number << ", talking to " << seen << "\n"
        << Logs();
    MustRun("zorvex-device", {"phone", "hangup"});
  }
  fs::path InstallDir() const { return root_ / "fs" / "Program Files" / "Orvane" / "Zorvex"; }

  fs::path dir_, root_;
  bool started_ = false;
  int runs_ = 0;
  int settingsPid_ = 0;
  std::unique_ptr<platform::Registry> registry_;
};

}  // namespace zorvex::test
