// The watcher's decisions at call set-up and at idle, driven status word by status word.
#include "service/watcher.h"

#include <gtest/gtest.h>

#include "tests/service/service_fixture.h"

namespace zorvex::test {
namespace {

constexpr uint32_t kCalling = schema::kStatusCalling;
constexpr uint32_t kTalking = schema::kStatusTalking;

class WatcherTest : public ::testing::Test {
 protected:
  WatcherTest() : state(world.env) {}

  // An outgoing call being set up with this number, as the phone reports it.
  void SetUpCall(std::u16string_view number) {
    world.SetString(schema::kCallerNumber, number);
    OnPhoneStatusChanged(state, kCalling);
  }
  bool TookOver() { return !world.processes.Started().empty(); }

  ServiceWorld world;
  ServiceState state;
};

TEST_F(WatcherTest, OnlyEnableOneTakesOver) {
  struct Case {
    std::optional<uint32_t> enable;
    bool takesOver;
  };
  for (Case c : {Case{std::nullopt, false}, Case{0, false}, Case{2, false}, Case{1, true}}) {
    ServiceWorld w;
    ServiceState s(w.env);
    if (c.enable) w.SetDword(schema::kEnable, *c.enable);
    w.SetString(schema::kCallerNumber, u"+4930123456");
    OnPhoneStatusChanged(s, kCalling);
    EXPECT_EQ(!w.processes.Started().empty(), c.takesOver) << "Enable " << c.enable.value_or(99);
    EXPECT_EQ(w.String(schema::kDelNumber).has_value(), c.takesOver);
  }
}

TEST_F(WatcherTest, DisabledServiceRunsNoCleanUpEvenWithMyMadeSet) {
  world.SetDword(schema::kEnable, 2);
  world.SetDword(schema::kMyMade, 2);
  world.SetString(schema::kDelNumber, u"5550100");
  OnPhoneStatusChanged(state, 0);
  EXPECT_EQ(world.Dword(schema::kMyMade), 2u);
  EXPECT_EQ(world.String(schema::kDelNumber), u"5550100");
  EXPECT_EQ(world.callLog.Mounts(), 0);
}

TEST_F(WatcherTest, TalkingStatusWordsCauseNothing) {
  world.SetDword(schema::kEnable, 1);
  world.SetDword(schema::kMyMade, 2);
  world.SetString(schema::kCallerNumber, u"+4930123456");
  for (uint32_t status : {kTalking, kTalking | kCalling, kTalking | 0x1}) {
    OnPhoneStatusChanged(state, status);
  }
  EXPECT_FALSE(TookOver());
  EXPECT_EQ(world.Dword(schema::kMyMade), 2u);
  EXPECT_TRUE(world.phone.Keys().empty());
  EXPECT_FALSE(world.String(schema::kDelNumber));
}

TEST_F(WatcherTest, CallWithoutNumberResetsMyMadeAndGoesThrough) {
  world.SetDword(schema::kEnable, 1);
  for (bool present : {true, false}) {
    world.SetDword(schema::kMyMade, 3);
    if (present) {
      world.SetString(schema::kCallerNumber, u"");
    } else {
      world.registry.DeleteValue(Hive::LocalMachine, schema::kPhoneStateKey.path,
                                 schema::kCallerNumber.name);
    }
    OnPhoneStatusChanged(state, kCalling);
    EXPECT_EQ(world.Dword(schema::kMyMade), 0u) << "number present: " << present;
  }
  EXPECT_FALSE(TookOver());
  EXPECT_TRUE(world.phone.Keys().empty());
}

TEST_F(WatcherTest, OwnCallGoesThroughAndKeepsItsNumberForTheCleanUp) {
  world.SetDword(schema::kEnable, 1);
  world.SetDword(schema::kMyMade, 3);
  world.SetString(schema::kDelNumber, u"intercepted");
  SetUpCall(u"0800555,1234");
  EXPECT_FALSE(TookOver());
  EXPECT_EQ(world.String(schema::kDelNumber), u"intercepted");
  EXPECT_EQ(state.lastNumber, u"0800555,1234");
}

TEST_F(WatcherTest, TakeOverEndsTheCallThenStartsDialgateWithTheNumberAlone) {
  world.SetDword(schema::kEnable, 1);
  state.installDir = u"\\Apps\\Card\\";
  // A number with characters a shell would act on arrives exactly as the phone gave it.
  const std::u16string number = u"+1 (555) 010-0199; echo \"x\"";
  SetUpCall(number);
  auto started = world.processes.Started();
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].module, u"\\Apps\\Card\\Dialgate.exe");
  EXPECT_EQ(started[0].commandLine, number);
  EXPECT_EQ(world.clock.TotalSleptMs(), 1050u);
}

TEST_F(WatcherTest, InstallDirectoryTooLongForTheProgramStartsNothing) {
  world.SetDword(schema::kEnable, 1);
  state.installDir = u"\\" + std::u16string(247, u'd') + u"\\";  // 249 + 12 > 259
  SetUpCall(u"+4930123456");
  EXPECT_FALSE(TookOver());
  EXPECT_EQ(world.phone.Keys().size(), 2u) << "the call is still ended";
}

// Restricted mode: "PhoneSettings" without bit 0x2 takes over only international calls and
// calls while travelling. "DelNumber" is written either way.
TEST_F(WatcherTest, RestrictedModeLetsOnlyDomesticCallsAtHomeThrough) {
  struct Case {
    std::optional<uint32_t> phoneSettings;
    uint32_t location, home;
    std::u16string number;
    bool takesOver;
  };
  const Case cases[] = {
      {1, 49, 49, u"030 1234567", false},   // domestic, at home
      {1, 49, 49, u"+49301234567", false},  // home code with international prefix
      {1, 49, 49, u"0049301234567", false},
      {1, 49, 49, u"+44207946001", true},  // another country
      {1, 49, 49, u"0044207946001", true},
      {1, 1, 1, u"0112125550199", true},  // 011 at home 1: all three go, 212... is abroad
      {1, 1, 1, u"2125550199", false},
      {1, 44, 44, u"01214960000", false},  // at home 44 a number beginning 01 is national
      {1, 1, 1, u"+12685550199", true},    // longest prefix: 1268, not 1
      {1, 44, 49, u"030 1234567", true},   // abroad: every call
      {1, 0, 49, u"030 1234567", true},    // a code not set
      {1, 49, 0, u"030 1234567", true},
      {1, 49, 49, u"+999123", true},                 // unknown country: 0
      {3, 49, 49, u"030 1234567", true},             // bit 0x2: all calls
      {std::nullopt, 49, 49, u"030 1234567", true},  // missing: all calls
  };
  for (const auto& c : cases) {
    ServiceWorld w;
    ServiceState s(w.env);
    w.SetDword(schema::kEnable, 1);
    if (c.phoneSettings) w.SetDword(schema::kPhoneSettings, *c.phoneSettings);
    if (c.location) w.SetDword(schema::kCountryCode, c.location);
    if (c.home) w.SetDword(schema::kHomeCountryCode, c.home);
    w.SetString(schema::kCallerNumber, c.number);
    OnPhoneStatusChanged(s, kCalling);
    std::string shown = platform::Utf16ToUtf8(c.number) + " at " + std::to_string(c.location) +
                        " home " + std::to_string(c.home);
    EXPECT_EQ(!w.processes.Started().empty(), c.takesOver) << shown;
    EXPECT_EQ(w.String(schema::kDelNumber), c.number) << shown;
  }
}

TEST_F(WatcherTest, UnreadableCountryTableTakesInternationalCallsOverAndIsTriedAgain) {
  world.files.CutReads(u"\\Program Files\\Orvane\\Zorvex\\country.dat", 0);
  world.SetDword(schema::kEnable, 1);
  world.SetDword(schema::kPhoneSettings, 1);
  world.SetDword(schema::kCountryCode, 49);
  world.SetDword(schema::kHomeCountryCode, 49);
  EXPECT_EQ(ClassifyForService(state, u"+49301234567", 49), 0u);
  EXPECT_EQ(ClassifyForService(state, u"0301234567", 49), 49u) << "no prefix: table not needed";
  int reads = world.files.ReadCount(u"\\Program Files\\Orvane\\Zorvex\\country.dat");
  EXPECT_EQ(ClassifyForService(state, u"+49301234567", 49), 0u);
  EXPECT_EQ(world.files.ReadCount(u"\\Program Files\\Orvane\\Zorvex\\country.dat"), reads + 1);
}

TEST_F(WatcherTest, CountryTableIsReadOnceFromTheInstallDirectory) {
  world.files.Put(u"\\Elsewhere\\country.dat", ScrambledCountryTable());
  state.installDir = u"\\Elsewhere\\";
  EXPECT_EQ(ClassifyForService(state, u"+44207946001", 49), 44u);
  EXPECT_EQ(ClassifyForService(state, u"+49301234567", 44), 49u);
  EXPECT_EQ(world.files.ReadCount(u"\\Elsewhere\\country.dat"), 1);
  EXPECT_EQ(world.files.ReadCount(u"\\Program Files\\Orvane\\Zorvex\\country.dat"), 0);
}

TEST_F(WatcherTest, IdleWithoutDelNumberStillClearsAndRemovesTheLastNumber) {
  world.SetDword(schema::kEnable, 1);
  world.SetDword(schema::kMyMade, 3);
  SetUpCall(u"0800555,1234");  // Dialgate's own call
  world.callLog.Append(platform::kCallFlagOutgoing | platform::kCallFlagEnded, u"0800555,1234",
                       world.clock.Now());
  world.SetDword(schema::kMyMade, 2);
  world.SetString(schema::kUseNumber, u"4711");
  OnPhoneStatusChanged(state, 0);
  state.workers.WaitAll();
  EXPECT_EQ(world.Dword(schema::kMyMade), 0u);
  EXPECT_FALSE(world.String(schema::kUseNumber));
  EXPECT_TRUE(world.callLog.Records().empty());
  EXPECT_EQ(world.callLog.Mounts(), 1) << "only the worker's removal ran";
}

TEST_F(WatcherTest, IdleWithoutMyMadeInProgressDoesNothing) {
  world.SetDword(schema::kEnable, 1);
  for (uint32_t myMade : {0u, 1u}) {
    world.SetDword(schema::kMyMade, myMade);
    world.SetString(schema::kDelNumber, u"5550100");
    OnPhoneStatusChanged(state, 0);
    EXPECT_EQ(world.Dword(schema::kMyMade), myMade);
    EXPECT_EQ(world.String(schema::kDelNumber), u"5550100");
  }
  EXPECT_EQ(world.callLog.Mounts(), 0);
}

TEST_F(WatcherTest, MissingSettingsKeyTakesNoCallOver) {
  world.SetString(schema::kCallerNumber, u"+4930123456");
  OnPhoneStatusChanged(state, kCalling);
  OnPhoneStatusChanged(state, 0);
  EXPECT_FALSE(TookOver());
  EXPECT_FALSE(world.registry.KeyExists(Hive::CurrentUser, schema::kSettingsKey.path));
}

}  // namespace
}  // namespace zorvex::test
