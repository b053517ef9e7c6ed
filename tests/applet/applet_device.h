// A headless device for the applet's process tests: the real programs of the build run on it
// (zorvex-device, zorvex-data, the control panel with Zorvex.cpl), the settings are driven
// only through `zorvex-device ui`, and every wait is for a state, with a generous deadline.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/registry_schema.h"
#include "platform/base/device.h"
#include "platform/base/text.h"
#include "platform/phone/phone_client.h"
#include "tests/support/device_process_test.h"

namespace zorvex::test {

namespace fs = std::filesystem;

class AppletDeviceTest : public DeviceProcessTest {
 protected:
  AppletDeviceTest() : DeviceProcessTest("zorvex-applet-device", {"ZORVEX_UI=headless"}) {}

  void TearDown() override {
    if (settingsPid_ > 0 && ::kill(settingsPid_, 0) == 0) ::kill(settingsPid_, SIGKILL);
    DeviceProcessTest::TearDown();
  }

  std::string Dump() { return Tool("zorvex-device", {"ui", "dump"}).second; }
  // Waits until the device's windows show every text.
  void WaitForScreen(const std::vector<std::string>& texts) {
    std::string dump;
    bool shown = WaitFor(std::chrono::seconds(120), [&] {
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
  std::string Logs() {
    return "--- control-panel.log\n" + ReadAll(root_ / "run" / "control-panel.log") +
           DeviceProcessTest::Logs() + "--- update.log\n" + ReadAll(InstallDir() / "update.log");
  }
  // Dials number as a person does and waits until the phone talks to composed (the card's
  // dial string), then hangs up.
  void ExpectCardCall(const std::string& number, const std::string& composed) {
    MustRun("zorvex-device", {"phone", "dial", number});
    platform::PhoneClient phone{platform::Device(root_)};
    std::string seen;
    ASSERT_TRUE(WaitFor(std::chrono::seconds(120),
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

  int settingsPid_ = 0;
};

}  // namespace zorvex::test
