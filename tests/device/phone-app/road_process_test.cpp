// The road of one call with the real programs on a temporary device and the real clock: the
// package installed, the services host and the phone running (over each backend: the radio,
// and oFono with its real daemon and the AT modem), a profile and card settings provisioned
// and published, and a number dialed as the user would. The service takes the call over, the
// call-time dialog places the calling-card call without asking, and after the hang-up the
// call log and the handshake values are clean.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/registry_schema.h"
#include "platform/base/device.h"
#include "platform/base/text.h"
#include "platform/calllog/sqlite_calllog.h"
#include "platform/phone/phone_client.h"
#include "platform/process/process.h"
#include "platform/services/device_services.h"
#include "tests/support/device_process_test.h"
#include "tests/support/phone_backends.h"

namespace zorvex {
namespace {

namespace fs = std::filesystem;
using platform::CallState;

using test::kPackage;
using test::WaitFor;

class RoadTest : public test::DeviceProcessTest,
                 public ::testing::WithParamInterface<test::PhoneBackendCase> {
 protected:
  RoadTest() : DeviceProcessTest("zorvex-road") {}
};

TEST_P(RoadTest, DialedNumberEndsInTheCallingCardCallAndLeavesNoTrace) {
  const std::string kDialed = "+12125550199";
  const std::string kAccess = "03023125101";
  MustRun("zorvex-device", GetParam().create);
  MustRun("zorvex-device", {"install", kPackage.string()});
  MustRun("zorvex-device", {"start"});
  started_ = true;

  // A profile with a PIN, card settings for calls abroad from Germany, published.
  std::string sequence =
      Single("zorvex-data", {"sequence", "encode", "access", "wait:2", "account", "pin", "dest"});
  MustRun("zorvex-data", {"profiles", "add", "--name", "Travel", "--account", "123456",
                          "--provider", "1", "--home-country", "276", "--pin", "4711"});
  MustRun("zorvex-data", {"cards", "set", "--provider", "1", "--location", "49", "--home", "49",
                          "--kind", "international", "--access", kAccess, "--sequence", sequence});
  MustRun("zorvex-data", {"publish", "--enable", "1", "--location", "276"});
  // Every call through the card, without asking; a value left from an earlier call.
  MustRun("zorvex-device",
          {"reg", "set", "HKCU\\Software\\Orvane\\Zorvex", "PhoneSettings", "--dword", "2"});
  MustRun("zorvex-device",
          {"reg", "set", "HKCU\\Software\\Orvane\\Zorvex", "UseNumber", "--sz", "999"});
  ASSERT_EQ(schema::ReadOr(Registry(), schema::kEnable), 1u);
  std::string expected = Single(
      "zorvex-data", {"compose", "--kind", "international", "--sequence", sequence, "--access",
                      kAccess, "--account", "123456", "--pin", "4711", "--dest", kDialed});
  ASSERT_EQ(expected.rfind(kAccess + ",", 0), 0u) << expected;
  uint32_t expectedTones = 0;
  for (char c : expected.substr(kAccess.size())) expectedTones += platform::IsToneCharacter(c);

  MustRun("zorvex-device", {"phone", "dial", kDialed});

  // The take-over ends the dialed call; the dialog places the card call, which connects.
  platform::PhoneClient phone{platform::Device(root_)};
  std::optional<platform::PhoneStatus> talking;
  std::u16string callerNumber;
  ASSERT_TRUE(WaitFor(std::chrono::seconds(60), [&] {
    auto s = phone.Status();
    if (!s || s->state != CallState::Talking) return false;
    talking = s;
    callerNumber = schema::Read(Registry(), schema::kCallerNumber).value_or(u"");
    return true;
  })) << Logs();
  EXPECT_EQ(platform::Utf16ToUtf8(callerNumber), expected);
  EXPECT_EQ(platform::Utf16ToUtf8(talking->number), kAccess);
  // Seen during the first pause, every tone is still to come; seen later, some are gone.
  if (talking->waiting == platform::ToneWait::Pause) {
    EXPECT_EQ(talking->tonesLeft, expectedTones);
  } else {
    EXPECT_LE(talking->tonesLeft, expectedTones);
  }
  EXPECT_EQ(schema::ReadOr(Registry(), schema::kMyMade), 2u);
  EXPECT_EQ(platform::Utf16ToUtf8(schema::Read(Registry(), schema::kDelNumber).value_or(u"")),
            kDialed);
  // The tones play out.
  ASSERT_TRUE(WaitFor(std::chrono::seconds(30), [&] {
    auto s = phone.Status();
    return s && s->state == CallState::Talking && s->tonesLeft == 0;
  })) << Logs();

  MustRun("zorvex-device", {"phone", "hangup"});

  // The clean-up: handshake reset, values gone, neither call in the call log.
  platform::SqliteCallLog callLog(platform::Device(root_).PimVolume());
  std::string leftOver;
  bool clean = WaitFor(std::chrono::seconds(30), [&] {
    leftOver.clear();
    auto& reg = Registry();
    if (schema::ReadOr(reg, schema::kMyMade) != 0) leftOver += "MyMade ";
    if (schema::Read(reg, schema::kDelNumber)) leftOver += "DelNumber ";
    if (schema::Read(reg, schema::kUseNumber)) leftOver += "UseNumber ";
    auto entries = callLog.List();
    if (!entries) return false;
    for (const auto& e : *entries) leftOver += "call-log:" + platform::Utf16ToUtf8(e.number) + " ";
    return leftOver.empty();
  });
  EXPECT_TRUE(clean) << "left over: " << leftOver << "\n" << Logs();
  auto status = phone.Status();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->state, CallState::Idle);
  // The PIN went out only as tones: no log of the device's programs holds it.
  EXPECT_EQ(Logs().find("4711"), std::string::npos) << Logs();
}

INSTANTIATE_TEST_SUITE_P(Backends, RoadTest, ::testing::ValuesIn(test::PhoneBackends()),
                         test::BackendName);

}  // namespace
}  // namespace zorvex
