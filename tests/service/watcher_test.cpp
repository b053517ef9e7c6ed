// The watcher's decisions at call set-up and at idle, driven status word by status word.
#include "service/watcher.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/registry/registry_wrapper.h"
#include "tests/service/service_fixture.h"
#include "tests/support/table_fixture.h"

namespace zorvex::test {
namespace {

constexpr uint32_t kCalling = schema::kStatusCalling;
constexpr uint32_t kTalking = schema::kStatusTalking;

class WatcherTest : public ::testing::Test {
 protected:
  WatcherTest() : state(world.env) {}

  // An outgoing call being set up with this number, as the phone reports it.
  void SetUpCall(std::u16string_view number) {
    ASSERT_EQ(world.phone.MakeCall(number), platform::kPhoneOk);
    OnPhoneStatusChanged(state, kCalling);
  }
  // Dialgate's half of the handshake for the call it is about to place.
  void DialgateWillPlace(std::u16string_view number, uint32_t myMade = 3) {
    world.SetString(schema::kPlacedNumber, *world.secrets.Protect(number));
    world.SetDword(schema::kMyMade, myMade);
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
    ASSERT_EQ(w.phone.MakeCall(u"+4930123456"), platform::kPhoneOk);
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
  DialgateWillPlace(u"0800555,1234");
  world.SetString(schema::kDelNumber, u"intercepted");
  SetUpCall(u"0800555,1234");
  EXPECT_FALSE(TookOver());
  EXPECT_TRUE(world.phone.Keys().empty());
  EXPECT_EQ(world.String(schema::kDelNumber), u"intercepted");
  EXPECT_EQ(world.Dword(schema::kMyMade), 3u);
  EXPECT_EQ(state.lastNumber, u"0800555,1234");
  EXPECT_EQ(state.cleanUpNumber, u"0800555,1234");
}

// Dialgate's call is known by the number it recorded. The own-call bit alone, left by a
// Dialgate that never placed its call, does not make the user's next call Dialgate's: that
// call is taken over as usual and the leftover handshake is cleared first. A recorded number
// that cannot be opened still keeps a call with the bit from a second Dialgate's command line.
TEST_F(WatcherTest, OwnCallIsKnownByTheNumberDialgateRecorded) {
  struct Case {
    std::optional<std::u16string> placed;  // protected before writing; "!" stands for garbage
    uint32_t myMade;
    bool own;
  };
  const Case cases[] = {
      {u"0800555,4711,1234#", 3, true},
      {u"0800555,4711,1234#", 0, true},
      {u"0800555,9999,1234#", 3, false},
      {std::nullopt, 3, false},
      {std::nullopt, 1, false},
      {u"!", 3, true},
      {u"!", 0, false},
  };
  for (const auto& c : cases) {
    ServiceWorld w;
    ServiceState s(w.env);
    w.SetDword(schema::kEnable, 1);
    if (c.placed) {
      w.SetString(schema::kPlacedNumber,
                  *c.placed == u"!" ? u"ZVP1:garbage" : *w.secrets.Protect(*c.placed));
    }
    w.SetDword(schema::kMyMade, c.myMade);
    ASSERT_EQ(w.phone.MakeCall(u"0800555,4711,1234#"), platform::kPhoneOk);
    OnPhoneStatusChanged(s, kCalling);
    std::string shown =
        platform::Utf16ToUtf8(c.placed.value_or(u"none")) + " MyMade " + std::to_string(c.myMade);
    EXPECT_EQ(w.processes.Started().empty(), c.own) << shown;
    EXPECT_EQ(s.cleanUpNumber.empty(), !c.own) << shown;
    if (!c.own) {
      EXPECT_EQ(w.Dword(schema::kMyMade), 0u) << shown;
      EXPECT_FALSE(w.String(schema::kPlacedNumber)) << shown;
    }
  }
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
  EXPECT_EQ(world.String(schema::kDelNumber), number);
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
// calls while travelling.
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
    ASSERT_EQ(w.phone.MakeCall(c.number), platform::kPhoneOk);
    OnPhoneStatusChanged(s, kCalling);
    std::string shown = platform::Utf16ToUtf8(c.number) + " at " + std::to_string(c.location) +
                        " home " + std::to_string(c.home);
    EXPECT_EQ(!w.processes.Started().empty(), c.takesOver) << shown;
    // Only a call taken over is recorded for the clean-up; one let through stays the user's.
    if (c.takesOver) {
      EXPECT_EQ(w.String(schema::kDelNumber), c.number) << shown;
    } else {
      EXPECT_FALSE(w.String(schema::kDelNumber)) << shown;
    }
  }
}

TEST_F(WatcherTest, UnreadableCountryTableTakesInternationalCallsOverAndIsTriedAgain) {
  world.files.CutReads(u"\\Program Files\\Orvane\\Zorvex\\country.dat", 0);
  world.SetDword(schema::kEnable, 1);
  world.SetDword(schema::kPhoneSettings, 1);
  world.SetDword(schema::kCountryCode, 49);
  world.SetDword(schema::kHomeCountryCode, 49);
  EXPECT_FALSE(ClassifyForService(state, u"+49301234567", 49).known());
  Destination national = ClassifyForService(state, u"0301234567", 49);
  EXPECT_TRUE(national.known()) << "no prefix: table not needed";
  EXPECT_EQ(national.code, 49u);
  int reads = world.files.ReadCount(u"\\Program Files\\Orvane\\Zorvex\\country.dat");
  EXPECT_FALSE(ClassifyForService(state, u"+49301234567", 49).known());
  EXPECT_EQ(world.files.ReadCount(u"\\Program Files\\Orvane\\Zorvex\\country.dat"), reads + 1);
  SetUpCall(u"+49301234567");
  EXPECT_TRUE(TookOver());
}

// A country table that breaks off after its first lines knows code 1 but not 1268: on it an
// Antigua number would pass for a domestic call at home in the United States, and go out
// without the card. A table read in part classifies nothing, and is read again next time.
TEST_F(WatcherTest, ACountryTableReadInPartClassifiesNothing) {
  const std::u16string table = u"\\Program Files\\Orvane\\Zorvex\\country.dat";
  world.files.Put(table, test::Scrambled("3;United States;1\r\nno code\r\n4;Antigua;1268\r\n"));
  world.SetDword(schema::kEnable, 1);
  world.SetDword(schema::kPhoneSettings, 1);
  world.SetDword(schema::kCountryCode, 1);
  world.SetDword(schema::kHomeCountryCode, 1);
  SetUpCall(u"+12685550199");
  EXPECT_TRUE(TookOver());
  Destination unknown = ClassifyForService(state, u"+12125550199", 1);
  ASSERT_FALSE(unknown.known());
  EXPECT_EQ(unknown.tableError->code, kTableDataCorrupted);
  EXPECT_EQ(unknown.tableError->path, table);

  world.files.Put(table, ScrambledCountryTable());
  EXPECT_EQ(ClassifyForService(state, u"+12685550199", 1).code, 1268u);
  EXPECT_EQ(ClassifyForService(state, u"+12125550199", 1).code, 1u);
}

TEST_F(WatcherTest, CountryTableIsReadOnceFromTheInstallDirectory) {
  world.files.Put(u"\\Elsewhere\\country.dat", ScrambledCountryTable());
  state.installDir = u"\\Elsewhere\\";
  EXPECT_EQ(ClassifyForService(state, u"+44207946001", 49).code, 44u);
  EXPECT_EQ(ClassifyForService(state, u"+49301234567", 44).code, 49u);
  EXPECT_EQ(world.files.ReadCount(u"\\Elsewhere\\country.dat"), 1);
  EXPECT_EQ(world.files.ReadCount(u"\\Program Files\\Orvane\\Zorvex\\country.dat"), 0);
}

TEST_F(WatcherTest, IdleWithoutDelNumberStillClearsAndRemovesTheLastNumber) {
  world.SetDword(schema::kEnable, 1);
  DialgateWillPlace(u"0800555,1234");
  SetUpCall(u"0800555,1234");  // Dialgate's own call
  world.SetDword(schema::kMyMade, 2);
  world.SetString(schema::kUseNumber, u"4711");
  ASSERT_EQ(world.phone.HangUp(), platform::kPhoneOk);  // logs the call
  OnPhoneStatusChanged(state, 0);
  state.workers.WaitAll();
  EXPECT_EQ(world.Dword(schema::kMyMade), 0u);
  EXPECT_FALSE(world.String(schema::kUseNumber));
  EXPECT_FALSE(world.String(schema::kPlacedNumber));
  EXPECT_TRUE(world.callLog.Records().empty());
  EXPECT_EQ(world.callLog.Mounts(), 1) << "only the worker's removal ran";
}

// A handshake left over from a card call that failed to connect ("MyMade" 2 written after the
// clean-up had run) must not have the end of the user's next call clean the user's own
// entries away: the leftover is cleared when that call is set up, and an idle that follows no
// call of Dialgate's removes nothing.
TEST_F(WatcherTest, LeftoverHandshakeNeverCostsTheUserTheirOwnEntries) {
  for (bool throughSetUp : {true, false}) {
    ServiceWorld w;
    ServiceState s(w.env);
    w.SetDword(schema::kEnable, 1);
    w.SetDword(schema::kPhoneSettings, 1);  // restricted: a domestic call at home goes through
    w.SetDword(schema::kCountryCode, 49);
    w.SetDword(schema::kHomeCountryCode, 49);
    for (int i = 0; i < 2; ++i) {
      w.callLog.Append(platform::kCallFlagOutgoing | platform::kCallFlagEnded, u"030 1234567",
                       w.clock.Now() - platform::MsToFileTime(60000 * (i + 1)));
    }
    w.SetDword(schema::kMyMade, 2);
    ASSERT_EQ(w.phone.MakeCall(u"030 1234567"), platform::kPhoneOk);
    if (throughSetUp) OnPhoneStatusChanged(s, kCalling);
    EXPECT_TRUE(w.processes.Started().empty());
    ASSERT_EQ(w.phone.HangUp(), platform::kPhoneOk);
    OnPhoneStatusChanged(s, 0);
    s.workers.WaitAll();
    EXPECT_EQ(w.CallLogNumbers().size(), 3u) << "set-up seen: " << throughSetUp;
    EXPECT_TRUE(w.callLog.Deleted().empty());
    if (throughSetUp) {
      EXPECT_EQ(w.Dword(schema::kMyMade), 0u);
    }
  }
}

// The user ends the call (End key or hang-up) before the service's End key, or right around
// it: the call stays ended and no Dialgate starts, so no card call is placed unattended.
TEST_F(WatcherTest, CallTheUserEndedAroundTheTakeOverIsNotTakenOver) {
  enum class When { BeforeEndKey, BetweenPressAndRelease, AfterEndKey, Never };
  for (When when :
       {When::BeforeEndKey, When::BetweenPressAndRelease, When::AfterEndKey, When::Never}) {
    ServiceWorld w;
    ServiceState s(w.env);
    w.SetDword(schema::kEnable, 1);
    // The user's hang-up lands during one of the service's waits (500, 50, 500 ms).
    size_t sleepsBefore = when == When::BeforeEndKey             ? 0
                          : when == When::BetweenPressAndRelease ? 1
                          : when == When::AfterEndKey            ? 2
                                                                 : 99;
    auto sleeps = std::make_shared<size_t>(0);
    w.clock.OnSleep([&w, sleeps, sleepsBefore](platform::FileTime) {
      if ((*sleeps)++ == sleepsBefore) w.phone.HangUp();
    });
    ASSERT_EQ(w.phone.MakeCall(u"+4930123456"), platform::kPhoneOk);
    OnPhoneStatusChanged(s, kCalling);
    int shown = static_cast<int>(when);
    EXPECT_EQ(w.processes.Started().empty(), when != When::Never) << shown;
    EXPECT_EQ(w.String(schema::kDelNumber).has_value(), when == When::Never) << shown;
    EXPECT_EQ(w.phone.Status()->state, platform::CallState::Idle) << shown;
  }
}

// The settings as a store another process holds the write lock of: every write waits the
// busy timeout out on the clock (which moves the phone on) and, with failAll, then fails as
// such a write does. Reads pass, as they do in WAL mode.
class HeldRegistry : public platform::RegistryWrapper {
 public:
  HeldRegistry(platform::Registry& inner, platform::ManualClock& clock, std::function<void()> seen)
      : RegistryWrapper(inner), clock_(clock), seen_(std::move(seen)) {}
  bool failAll = false;

  using RegResult = platform::RegResult;
  RegResult CreateKey(Hive h, std::u16string_view k) override {
    return Held() ? RegResult::Failed : RegistryWrapper::CreateKey(h, k);
  }
  RegResult SetValue(Hive h, std::u16string_view k, std::u16string_view n, platform::RegType t,
                     std::span<const uint8_t> d) override {
    return Held() ? RegResult::Failed : RegistryWrapper::SetValue(h, k, n, t, d);
  }
  RegResult DeleteValue(Hive h, std::u16string_view k, std::u16string_view n) override {
    return Held() ? RegResult::Failed : RegistryWrapper::DeleteValue(h, k, n);
  }
  RegResult DeleteKey(Hive h, std::u16string_view k) override {
    return Held() ? RegResult::Failed : RegistryWrapper::DeleteKey(h, k);
  }
  RegResult Flush(Hive h, std::u16string_view k) override {
    return Held() ? RegResult::Failed : RegistryWrapper::Flush(h, k);
  }
  RegResult Apply(std::span<const platform::RegWrite> batch, uint32_t maxWaitMs) override {
    return Held() ? RegResult::Failed : RegistryWrapper::Apply(batch, maxWaitMs);
  }

 private:
  bool Held() {
    seen_();
    clock_.SleepMs(5000);
    return failAll;
  }
  platform::ManualClock& clock_;
  std::function<void()> seen_;
};

// With the registry write-locked by another process, every write of the take-over waits. The
// End key comes before any of them, so the user's call is ended while still being set up and
// never connects without the card; the lock only delays the card call. A leftover handshake
// is cleared after the End key too. A lock that outlasts the busy timeout still ends the call
// and still starts Dialgate.
TEST_F(WatcherTest, TakeOverPressesEndBeforeAnyWriteThatCanWaitForALock) {
  struct Case {
    const char* name;
    bool leftover;
    bool writesFail;
  };
  for (const Case& c : {Case{"fresh handshake", false, false}, Case{"leftover", true, false},
                        Case{"lock outlasts the busy timeout", true, true}}) {
    SCOPED_TRACE(c.name);
    ServiceWorld w;
    w.SetDword(schema::kEnable, 1);
    if (c.leftover) {
      w.SetDword(schema::kMyMade, 2);
      w.SetString(schema::kPlacedNumber, *w.secrets.Protect(u"0800555,1234"));
      w.SetString(schema::kDelNumber, u"5550100");
    }
    bool connected = false;
    w.broker.Subscribe(Hive::LocalMachine, schema::kPhoneStateKey.path, schema::kStatus.name,
                       schema::kStatusTalking,
                       [&](uint32_t status, auto) { connected |= (status & kTalking) != 0; });
    std::vector<size_t> keysAtWrites;
    HeldRegistry held(w.registry, w.clock, [&] { keysAtWrites.push_back(w.phone.Keys().size()); });
    held.failAll = c.writesFail;
    platform::Env env = w.env;
    env.registry = &held;
    ServiceState s(env);

    ASSERT_EQ(w.phone.MakeCall(u"+4930123456"), platform::kPhoneOk);
    OnPhoneStatusChanged(s, kCalling);
    EXPECT_FALSE(connected) << "the user's call connected without the card";
    EXPECT_EQ(w.phone.Status()->state, platform::CallState::Idle);
    ASSERT_FALSE(keysAtWrites.empty());
    for (size_t keys : keysAtWrites) EXPECT_EQ(keys, 2u) << "a write before the End key";
    EXPECT_EQ(w.processes.Started().size(), 1u) << "the card call is delayed, not dropped";
    if (!c.writesFail) {
      EXPECT_EQ(w.String(schema::kDelNumber), u"+4930123456");
      EXPECT_EQ(w.Dword(schema::kMyMade), c.leftover ? std::optional<uint32_t>(0) : std::nullopt);
      EXPECT_FALSE(w.String(schema::kPlacedNumber));
    }
  }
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
