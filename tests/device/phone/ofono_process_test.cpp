// The phone on oFono with the real daemon: a device made with --phone ofono runs its AT modem,
// a private bus with ofonod and the bridged phone. Another D-Bus client dials (as a second
// dialer on the phone would); Zorvex takes the call over and Dialgate's card call reaches the
// modem as the access number alone, its account, PIN and destination following as tones with
// the composed string's pauses; network detection reads the operator the modem reports; and
// every way oFono can fail a call is said in words, nothing placed half-way.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/network.h"
#include "core/records.h"
#include "core/registry_schema.h"
#include "platform/base/text.h"
#include "platform/calllog/sqlite_calllog.h"
#include "platform/device_env.h"
#include "platform/phone/phone_client.h"
#include "platform/process/process.h"
#include "tests/support/device_process_test.h"
#include "tests/support/ofono_client.h"

namespace zorvex {
namespace {

using platform::CallState;
using test::kPackage;
using test::WaitFor;

constexpr const char* kAccess = "03023125101";
constexpr const char* kAccount = "123456";
constexpr const char* kPin = "83917264";
constexpr const char* kDialed = "+12125550199";

struct ModemEntry {
  uint64_t ms = 0;
  std::string text;
};

class OfonoPhone : public test::DeviceProcessTest {
 protected:
  OfonoPhone() : DeviceProcessTest("zorvex-ofono", {"ZORVEX_UI=headless"}) {}

  // An oFono device with Zorvex installed and a card whose every call goes through it without
  // asking: the access number, a pause of 2 s, the account, a wait of 4 s, PIN, destination.
  void Provision() {
    MustRun("zorvex-device", {"create", "--phone", "ofono"});
    MustRun("zorvex-device", {"start"});
    started_ = true;
    MustRun("zorvex-device", {"install", kPackage.string()});
    sequence_ = Single("zorvex-data", {"sequence", "encode", "access", "wait:2", "account",
                                       "wait:4", "pin", "dest"});
    MustRun("zorvex-data", {"profiles", "add", "--name", "Travel", "--account", kAccount,
                            "--provider", "1", "--home-country", "276", "--pin", kPin});
    MustRun("zorvex-data",
            {"cards", "set", "--provider", "1", "--location", "49", "--home", "49", "--kind",
             "international", "--access", kAccess, "--sequence", sequence_});
    MustRun("zorvex-data", {"publish", "--enable", "1", "--location", "276"});
    MustRun("zorvex-device",
            {"reg", "set", "HKCU\\Software\\Orvane\\Zorvex", "PhoneSettings", "--dword", "2"});
    // Where other D-Bus clients reach this device's oFono, as status tells it.
    std::istringstream status(Single("zorvex-device", {"status"}));
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("ofono bus: ", 0) == 0) bus_ = line.substr(11);
    }
    ASSERT_EQ(bus_.rfind("unix:path=", 0), 0u) << bus_;
  }
  std::string Composed(const std::string& dialed) {
    return Single("zorvex-data",
                  {"compose", "--kind", "international", "--sequence", sequence_, "--access",
                   kAccess, "--account", kAccount, "--pin", kPin, "--dest", dialed});
  }
  std::vector<ModemEntry> ModemLog() {
    std::vector<ModemEntry> out;
    std::istringstream lines(Single("zorvex-device", {"modem", "log"}));
    for (std::string line; std::getline(lines, line);) {
      size_t space = line.find(' ');
      if (space == std::string::npos) continue;
      out.push_back({std::stoull(line.substr(0, space)), line.substr(space + 1)});
    }
    return out;
  }
  // Waits until the phone reports the network (empty: none) — the bridge has seen oFono's
  // registration, or its end.
  bool WaitForNetwork(const std::string& code) {
    platform::PhoneClient phone{platform::Device(root_)};
    return WaitFor(std::chrono::seconds(30), [&] {
      auto s = phone.Status();
      return s && platform::Utf16ToUtf8(s->network) == code;
    });
  }
  // The phone's answer to a dial: its exit code and words.
  std::pair<int, std::string> Dial(const std::string& number) {
    return Tool("zorvex-device", {"phone", "dial", number});
  }

  std::string sequence_, bus_;
};

// The road of one call on the oFono stack, then network detection following the modem.
TEST_F(OfonoPhone, OutsideDialIsTakenOverAndTheCardCallReachesTheModemAsAccessNumberAndTones) {
  ASSERT_NO_FATAL_FAILURE(Provision());
  const std::string composed = Composed(kDialed);
  ASSERT_EQ(composed.rfind(std::string(kAccess) + ",", 0), 0u) << composed;

  // Another dialer places the call through oFono; the service takes it over and the call-time
  // dialog's card call comes up in its place.
  std::string path = test::OfonoDial(bus_, kDialed);
  ASSERT_EQ(path.rfind("/", 0), 0u) << path;
  platform::PhoneClient phone{platform::Device(root_)};
  std::string seen;
  ASSERT_TRUE(WaitFor(
      std::chrono::seconds(60),
      [&] {
        auto s = phone.Status();
        if (!s || s->state != CallState::Talking) return false;
        seen = platform::Utf16ToUtf8(schema::Read(Registry(), schema::kCallerNumber).value_or(u""));
        return seen == composed && schema::ReadOr(Registry(), schema::kMyMade) == 2u;
      }))
      << "talking to " << seen << "\n"
      << Logs();
  EXPECT_EQ(platform::Utf16ToUtf8(schema::Read(Registry(), schema::kDelNumber).value_or(u"")),
            kDialed);
  ASSERT_TRUE(WaitFor(std::chrono::seconds(60), [&] {
    auto s = phone.Status();
    return s && s->state == CallState::Talking && s->tonesLeft == 0;
  })) << Logs();

  // The modem saw the outside dial ended, then the access number dialed alone, then every
  // tone of account, PIN and destination in order, the 4 s wait between account and PIN.
  auto record = ModemLog();
  std::vector<std::string> commands;
  std::string tones;
  std::vector<uint64_t> toneTimes;
  for (const auto& e : record) {
    if (e.text.rfind("ATD", 0) == 0 || e.text == "AT+CHUP") commands.push_back(e.text);
    if (e.text.rfind("tone ", 0) == 0) {
      tones += e.text.substr(5);
      toneTimes.push_back(e.ms);
    }
  }
  EXPECT_EQ(commands, (std::vector<std::string>{"ATD+12125550199;", "AT+CHUP",
                                                "ATD" + std::string(kAccess) + ";"}));
  std::string expectedTones;
  for (char c : composed.substr(std::string(kAccess).size())) {
    if (c != ',') expectedTones += c;
  }
  ASSERT_EQ(tones, expectedTones);
  size_t account = std::string(kAccount).size();
  EXPECT_GE(toneTimes[account] - toneTimes[account - 1], 4000u)
      << "the wait between account and PIN";
  for (size_t i = 1; i < toneTimes.size(); ++i) EXPECT_GE(toneTimes[i], toneTimes[i - 1]);

  // Hung up: both calls gone from the call log, the handshake clean, and no log of the
  // device's programs ever held the PIN.
  MustRun("zorvex-device", {"phone", "hangup"});
  std::string leftOver;
  platform::SqliteCallLog callLog(platform::Device(root_).PimVolume());
  EXPECT_TRUE(WaitFor(std::chrono::seconds(30),
                      [&] {
                        leftOver.clear();
                        if (schema::ReadOr(Registry(), schema::kMyMade) != 0) leftOver += "MyMade ";
                        if (schema::Read(Registry(), schema::kDelNumber)) leftOver += "DelNumber ";
                        auto entries = callLog.List();
                        if (!entries) return false;
                        for (const auto& e : *entries)
                          leftOver += "call-log:" + platform::Utf16ToUtf8(e.number) + " ";
                        return leftOver.empty();
                      }))
      << "left over: " << leftOver << "\n"
      << Logs();
  EXPECT_EQ(Logs().find(kPin), std::string::npos) << Logs();

  // Network detection, as the Detect buttons and the call-time dialog do it, reads the
  // operator the modem reports through oFono.
  std::string error;
  auto env = platform::DeviceEnv::OpenDevice(platform::Device(root_), &error);
  ASSERT_TRUE(env) << error;
  struct Network {
    const char* modem;  // as set at the modem
    int32_t country;    // what detection finds
  };
  for (const Network& n :
       {Network{"23415", 44}, Network{"20801", 33}, Network{"none", 0}, Network{"26201", 49}}) {
    MustRun("zorvex-device", {"modem", "operator", n.modem});
    ASSERT_TRUE(WaitForNetwork(std::string(n.modem) == "none" ? "" : n.modem)) << n.modem;
    ReferenceTables tables;
    EXPECT_EQ(DetectNetworkCountryCode(*env->env().telephony, *env->env().files,
                                       *env->env().registry, tables),
              n.country)
        << n.modem;
  }
}

// Every way the oFono stack can fail a call, in the words the user reads; nothing is placed
// half-way, and after each the phone works again. oFono's end comes last.
TEST_F(OfonoPhone, EveryFailureIsSaidInWordsAndPlacesNoCall) {
  ASSERT_NO_FATAL_FAILURE(Provision());
  platform::PhoneClient phone{platform::Device(root_)};
  auto idle = [&] {
    auto s = phone.Status();
    return s && s->state == CallState::Idle &&
           !schema::Read(Registry(), schema::kCallerNumber).has_value();
  };

  // Not registered: the modem has lost its network.
  MustRun("zorvex-device", {"modem", "operator", "none"});
  ASSERT_TRUE(WaitForNetwork(""));
  auto [code, said] = Dial("08001234567");
  EXPECT_NE(code, 0);
  EXPECT_NE(said.find("the modem /phonesim is not registered with a network"), std::string::npos)
      << said;
  EXPECT_TRUE(idle());
  MustRun("zorvex-device", {"modem", "operator", "26201"});
  ASSERT_TRUE(WaitForNetwork("26201"));

  // Dial refused: the network bars the call. The phone says so; and when it happens to the
  // call-time dialog's card call (another dialer's call was taken over meanwhile), the dialog
  // says so, and the clean-up still leaves nothing.
  MustRun("zorvex-device", {"modem", "refuse", "on"});
  std::tie(code, said) = Dial("08001234567");
  EXPECT_NE(code, 0);
  EXPECT_NE(said.find("oFono refused the call: "), std::string::npos) << said;
  EXPECT_TRUE(idle());
  MustRun("zorvex-device", {"modem", "refuse", "off"});
  ASSERT_EQ(test::OfonoDial(bus_, kDialed).rfind("/", 0), 0u);
  ASSERT_TRUE(WaitFor(std::chrono::seconds(30), [&] {
    return platform::Utf16ToUtf8(schema::Read(Registry(), schema::kCallerNumber).value_or(u"")) ==
           kDialed;
  }));
  MustRun("zorvex-device", {"modem", "refuse", "on"});  // before the take-over's 1 s of waits
  std::string dump;
  EXPECT_TRUE(WaitFor(std::chrono::seconds(60),
                      [&] {
                        dump = Tool("zorvex-device", {"ui", "dump"}).second;
                        return dump.find("The call was not placed: oFono refused the call") !=
                               std::string::npos;
                      }))
      << dump << Logs();
  EXPECT_EQ(dump.find(kPin), std::string::npos) << dump;
  MustRun("zorvex-device", {"ui", "click", "1"});
  EXPECT_TRUE(WaitFor(std::chrono::seconds(30),
                      [&] { return schema::ReadOr(Registry(), schema::kMyMade) == 0u; }));
  EXPECT_TRUE(idle());
  // A card call that never went out is in no call log: the PIN with it.
  platform::SqliteCallLog callLog(platform::Device(root_).PimVolume());
  auto entries = callLog.List();
  ASSERT_TRUE(entries);
  for (const auto& e : *entries) {
    EXPECT_EQ(platform::Utf16ToUtf8(e.number).find(kPin), std::string::npos);
  }
  MustRun("zorvex-device", {"modem", "refuse", "off"});

  // Not powered: another client of oFono switched the modem off.
  ASSERT_EQ(test::SetModemFlag(bus_, "Powered", false), "");
  ASSERT_TRUE(WaitForNetwork(""));
  std::tie(code, said) = Dial("08001234567");
  EXPECT_NE(code, 0);
  EXPECT_NE(said.find("the modem /phonesim is not powered"), std::string::npos) << said;
  EXPECT_TRUE(idle());
  ASSERT_EQ(test::SetModemFlag(bus_, "Powered", true), "");
  std::string online;
  ASSERT_TRUE(WaitFor(std::chrono::seconds(30), [&] {
    return (online = test::SetModemFlag(bus_, "Online", true)).empty();
  })) << online;
  ASSERT_TRUE(WaitForNetwork("26201"));
  ASSERT_EQ(Dial("08001234567").first, 0);  // works again
  MustRun("zorvex-device", {"phone", "hangup"});
  ASSERT_TRUE(WaitFor(std::chrono::seconds(30), idle));

  // oFono absent: its daemon has ended; the bus stays.
  std::ifstream pidFile(root_ / "run" / "ofono" / "ofonod.pid");
  int ofonod = 0;
  pidFile >> ofonod;
  ASSERT_GT(ofonod, 0);
  ASSERT_EQ(::kill(ofonod, SIGTERM), 0);
  ASSERT_TRUE(WaitForNetwork(""));
  std::tie(code, said) = Dial("08001234567");
  EXPECT_NE(code, 0);
  EXPECT_NE(said.find("oFono is not running on the bus unix:path="), std::string::npos) << said;
  EXPECT_TRUE(idle());
  EXPECT_EQ(Logs().find(kPin), std::string::npos) << Logs();

  // No modem: the device's phone on the bus of an oFono stack that has none.
  MustRun("zorvex-device", {"stop"});
  const auto bare = dir_ / "bare";
  std::string error;
  auto made =
      platform::SpawnHostProgram(test::kBin / "zorvex-device", {"create"},
                                 {"ZORVEX_DEVICE=" + bare.string()}, dir_ / "bare.out", &error);
  ASSERT_TRUE(made && made->Wait(60000) == platform::WaitResult::Exited && made->ExitCode() == 0)
      << error << test::ReadAll(dir_ / "bare.out");
  auto stack = platform::SpawnHostProgram(test::kBin / "zorvex-ofono", {"--no-modem"},
                                          {"ZORVEX_DEVICE=" + bare.string()},
                                          dir_ / "bare-ofono.out", &error);
  ASSERT_TRUE(stack) << error;
  std::string address;
  ASSERT_TRUE(WaitFor(std::chrono::seconds(30), [&] {
    return test::ReadAll(bare / "run" / "ofono.pid").size() > 1 &&
           !(address = test::ReadAll(bare / "run" / "ofono" / "bus-address")).empty();
  })) << test::ReadAll(dir_ / "bare-ofono.out");
  address.erase(address.find_last_not_of('\n') + 1);
  MustRun("zorvex-device", {"create", "--force", "--phone", "ofono", "--ofono-bus", address});
  MustRun("zorvex-device", {"start"});
  std::tie(code, said) = Dial("08001234567");
  EXPECT_NE(code, 0);
  EXPECT_NE(said.find("oFono has no modem"), std::string::npos) << said;
  EXPECT_TRUE(idle());
  MustRun("zorvex-device", {"stop"});
  ::kill(stack->Id(), SIGTERM);
  EXPECT_EQ(stack->Wait(30000), platform::WaitResult::Exited);
}

}  // namespace
}  // namespace zorvex
