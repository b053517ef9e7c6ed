// Placing the call: waiting for a free line, the "MyMade" handshake around dialing, flushes,
// hiding the dialog, and the call that never shows up.
#include "dialgate/place_call.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/registry_schema.h"
#include "platform/base/env.h"
#include "platform/base/text.h"
#include "platform/calllog/memory_calllog.h"
#include "platform/registry/memory_registry.h"
#include "platform/registry/registry_wrapper.h"
#include "platform/secrets/sodium_secrets.h"
#include "tests/support/failing_registry.h"
#include "tests/support/fake_phone.h"

namespace zorvex {
namespace {

using platform::FileTime;
using platform::Hive;
using platform::MsToFileTime;
using platform::RegResult;
using platform::RegType;

// The registry as PlaceCall sees it: forwards to the shared one and keeps a journal of the
// writes and flushes made through it. Can refuse every write, as a broken store would.
class JournalRegistry : public platform::RegistryWrapper {
 public:
  JournalRegistry(platform::Registry& inner, platform::Clock& clock)
      : RegistryWrapper(inner), clock_(clock) {}

  struct Entry {
    std::string what;  // "MyMade=3", "flush"
    FileTime at;
  };
  std::vector<Entry> journal;
  bool refuseWrites = false;

  RegResult CreateKey(Hive h, std::u16string_view k) override {
    return refuseWrites ? RegResult::Failed : RegistryWrapper::CreateKey(h, k);
  }
  RegResult SetValue(Hive h, std::u16string_view k, std::u16string_view n, RegType t,
                     std::span<const uint8_t> d) override {
    if (refuseWrites) return RegResult::Failed;
    uint32_t v = 0;
    if (t == RegType::Dword && d.size() == 4) std::memcpy(&v, d.data(), 4);
    std::string value = t == RegType::Dword ? "=" + std::to_string(v) : "";
    journal.push_back({platform::Utf16ToUtf8(n) + value, clock_.Now()});
    return RegistryWrapper::SetValue(h, k, n, t, d);
  }
  RegResult Flush(Hive h, std::u16string_view k) override {
    journal.push_back(
        {"flush " + platform::Utf16ToUtf8(platform::NormalizeKeyPath(k)), clock_.Now()});
    return RegistryWrapper::Flush(h, k);
  }
  RegResult Apply(std::span<const platform::RegWrite> batch, uint32_t maxWaitMs) override {
    if (refuseWrites) return RegResult::Failed;
    for (const auto& w : batch)
      journal.push_back({"batch " + platform::Utf16ToUtf8(w.name), clock_.Now()});
    return RegistryWrapper::Apply(batch, maxWaitMs);
  }

 private:
  platform::Clock& clock_;
};

class PlaceCallTest : public ::testing::Test {
 protected:
  PlaceCallTest() : journal_(registry_, clock_), phone_(registry_, log_, clock_) {
    env_.registry = &journal_;
    env_.clock = &clock_;
    env_.phone = &phone_;
    env_.secrets = &secrets_;
  }

  // Runs PlaceCall from a fresh start time; records when and after what the dialog was hidden.
  void Place(std::u16string_view number) {
    start_ = clock_.Now();
    PlaceCall(env_, number, [&] {
      hiddenAt_ = clock_.Now();
      dialsWhenHidden_ = phone_.Dialed().size();
    });
  }
  int64_t MsSinceStart(FileTime t) const { return (t - start_) / 10000; }
  std::vector<std::string> Writes() const {
    std::vector<std::string> out;
    for (const auto& e : journal_.journal) out.push_back(e.what);
    return out;
  }
  // A call of someone else's, in progress when PlaceCall starts; hung up `afterMs` later.
  void BusyFor(uint32_t afterMs) {
    ASSERT_EQ(phone_.MakeCall(u"5550001"), platform::kPhoneOk);
    FileTime until = clock_.Now() + MsToFileTime(afterMs);
    auto done = std::make_shared<bool>(false);
    clock_.OnSleep([this, until, done](FileTime now) {
      if (now >= until && !*done) *done = phone_.HangUp() == platform::kPhoneOk;
    });
  }

  platform::MemoryRegistry registry_;
  platform::MemoryCallLog log_;
  platform::ManualClock clock_;
  JournalRegistry journal_;
  platform::FakePhone phone_;
  platform::MemorySecrets secrets_;
  platform::Env env_;
  FileTime start_ = 0;
  std::optional<FileTime> hiddenAt_;
  size_t dialsWhenHidden_ = 0;
};

const std::string kFlushSettings = "flush software\\orvane\\zorvex";

TEST_F(PlaceCallTest, IdlePhoneDialsAfter200MsAndMyMadeGoesFrom3To2WithFlushes) {
  Place(u"0800123,,4711W#");

  auto requests = phone_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].dialString, u"0800123,,4711W#");  // exactly as given
  EXPECT_EQ(MsSinceStart(requests[0].at), 200);

  ASSERT_EQ(Writes(), (std::vector<std::string>{"PlacedNumber", "MyMade=3", kFlushSettings,
                                                "MyMade=2", kFlushSettings}));
  EXPECT_EQ(MsSinceStart(journal_.journal[1].at), 200);  // written before dialing
  EXPECT_EQ(MsSinceStart(journal_.journal[3].at), 200 + 1200);
  // The dial string carries the PIN: it is recorded only in protected form.
  auto placed = schema::Read(registry_, schema::kPlacedNumber);
  ASSERT_TRUE(placed);
  EXPECT_TRUE(platform::IsProtected(*placed));
  EXPECT_EQ(secrets_.Unprotect(*placed), u"0800123,,4711W#");

  ASSERT_TRUE(hiddenAt_);
  EXPECT_EQ(MsSinceStart(*hiddenAt_), 200);
  EXPECT_EQ(dialsWhenHidden_, 1u);  // hidden after dialing
  EXPECT_EQ(clock_.TotalSleptMs(), 1400u);
  EXPECT_EQ(schema::ReadOr(registry_, schema::kMyMade), 2u);
}

TEST_F(PlaceCallTest, BusyPhoneIsWaitedForIn200MsSteps) {
  BusyFor(1000);
  Place(u"5550100");

  auto requests = phone_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(MsSinceStart(requests[1].at), 1000 + 200);
  EXPECT_EQ(requests[1].result, platform::kPhoneOk);
  auto sleeps = clock_.Sleeps();
  ASSERT_GE(sleeps.size(), 6u);
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(sleeps[i], 200u) << i;
  EXPECT_EQ(Writes(), (std::vector<std::string>{"PlacedNumber", "MyMade=3", kFlushSettings,
                                                "MyMade=2", kFlushSettings}));
}

TEST_F(PlaceCallTest, PhoneBusyPastTheLimitDialsNothingAndLeavesMyMade) {
  BusyFor(600000);
  Place(u"5550100");

  EXPECT_EQ(phone_.Dialed(), (std::vector<std::u16string>{u"5550001"}));
  EXPECT_TRUE(Writes().empty());
  EXPECT_FALSE(registry_.KeyExists(Hive::CurrentUser, schema::kSettingsKey.path));
  EXPECT_FALSE(hiddenAt_);
  EXPECT_EQ(clock_.Sleeps(), std::vector<uint32_t>(27, 200));
}

// Free at the very last look: the 26th wait sees an idle phone, so the call is placed.
TEST_F(PlaceCallTest, PhoneFreedAtTheLastLookIsStillDialed) {
  BusyFor(26 * 200);
  Place(u"5550100");
  ASSERT_EQ(phone_.Dialed().size(), 2u);
  EXPECT_EQ(MsSinceStart(phone_.Requests()[1].at), 26 * 200 + 200);
}

TEST_F(PlaceCallTest, CallThatNeverShowsUpEndsWithMyMade0) {
  phone_.SetConnectDelayMs(300);
  phone_.SetFailurePercent(100);
  Place(u"5550100");

  ASSERT_EQ(phone_.Dialed().size(), 1u);
  ASSERT_EQ(Writes(), (std::vector<std::string>{"PlacedNumber", "MyMade=3", kFlushSettings,
                                                "MyMade=0", kFlushSettings}));
  // 200 before dialing, 1000 settle, 12 looks of 200, 200 before the write.
  EXPECT_EQ(MsSinceStart(journal_.journal[3].at), 200 + 1000 + 12 * 200 + 200);
  EXPECT_EQ(schema::ReadOr(registry_, schema::kMyMade), 0u);
}

// A call that came up and failed to connect about 1.1 s after dialing was over before the last
// write: its clean-up ran when the phone went idle, so "MyMade" must not ask for another.
TEST_F(PlaceCallTest, CallThatEndsBeforeTheLastWriteLeavesNoHandshake) {
  for (uint32_t failsAfterMs : {1050u, 1100u, 1150u}) {
    platform::MemoryRegistry registry;
    platform::ManualClock clock;
    platform::MemoryCallLog log;
    platform::FakePhone phone(registry, log, clock);
    phone.SetConnectDelayMs(failsAfterMs);
    phone.SetFailurePercent(100);
    platform::Env env = env_;
    env.registry = &registry;
    env.clock = &clock;
    env.phone = &phone;
    EXPECT_EQ(PlaceCall(env, u"0800555,4711,1234#", {}), PlaceResult::Placed);
    EXPECT_EQ(log.Records().size(), 1u) << failsAfterMs;
    EXPECT_EQ(schema::ReadOr(registry, schema::kMyMade), 0u) << failsAfterMs;
  }
}

TEST_F(PlaceCallTest, StatusOfAnotherTypeCountsAsIdle) {
  uint8_t bits[4] = {0x00, 0x00, 0x02, 0x20};  // both bits, stored as the wrong type
  const std::vector<std::pair<RegType, std::vector<uint8_t>>> rows = {
      {RegType::Binary, {bits, bits + 4}},
      {RegType::Sz, {'2', 0, 0, 0}},
  };
  for (const auto& [type, data] : rows) {
    platform::MemoryRegistry registry;
    platform::ManualClock clock;
    platform::MemoryCallLog log;
    platform::FakePhone phone(registry, log, clock);
    registry.SetValue(Hive::LocalMachine, schema::kPhoneStateKey.path, u"Status", type, data);
    platform::Env env;
    env.registry = &registry;
    env.clock = &clock;
    env.phone = &phone;
    env.secrets = &secrets_;
    PlaceCall(env, u"5550100", {});
    ASSERT_EQ(phone.Requests().size(), 1u) << static_cast<int>(type);
    EXPECT_EQ(phone.Requests()[0].at - platform::ManualClock::kDefaultStart, MsToFileTime(200));
  }
}

// A handshake that cannot be written (the registry held by another writer) means no call:
// the service would not know the call as Dialgate's, take it over and start a second Dialgate
// with the dial string, PIN and all, on its command line. Nothing of the handshake stays.
TEST_F(PlaceCallTest, CallWhoseHandshakeCannotBeWrittenIsNotPlaced) {
  struct Case {
    const char* what;
    std::u16string failing;  // empty: every write
    bool noKey = false;      // no protection key to be had
  };
  const Case cases[] = {{"every write", u""},
                        {"MyMade", u"MyMade"},
                        {"PlacedNumber", u"PlacedNumber"},
                        {"no key", u"-", true}};
  for (const auto& c : cases) {
    platform::MemoryRegistry registry;
    test::FailingRegistry failing(registry);
    platform::ManualClock clock;
    platform::MemoryCallLog log;
    platform::FakePhone phone(registry, log, clock);
    platform::MemorySecrets secrets;
    secrets.FailProtect(c.noKey);
    if (c.failing.empty()) {
      failing.FailAllWrites(true);
    } else {
      failing.FailWritesOf(c.failing, true);
    }
    platform::Env env;
    env.registry = &failing;
    env.clock = &clock;
    env.phone = &phone;
    env.secrets = &secrets;
    bool hidden = false;
    EXPECT_EQ(PlaceCall(env, u"0800555,4711,1234#", [&] { hidden = true; }),
              PlaceResult::HandshakeFailed)
        << c.what;
    EXPECT_TRUE(phone.Dialed().empty()) << c.what;
    EXPECT_FALSE(hidden) << c.what;
    EXPECT_FALSE(schema::Read(registry, schema::kPlacedNumber)) << c.what;
    EXPECT_EQ(schema::ReadOr(registry, schema::kMyMade), 0u) << c.what;
  }
}

}  // namespace
}  // namespace zorvex

namespace zorvex {
namespace {

// A phone that places no call and says why, as the oFono phone does without a network.
class RefusingPhone : public platform::Phone {
 public:
  int32_t MakeCall(std::u16string_view dialString) override {
    dialed.emplace_back(dialString);
    return platform::kPhoneUnavailable;
  }
  int32_t KeyEvent(uint8_t, uint32_t) override { return platform::kPhoneOk; }
  int32_t HangUp() override { return platform::kPhoneNoCall; }
  int32_t Continue() override { return platform::kPhoneNoCall; }
  int32_t SetNetworkOperator(std::u16string_view) override { return platform::kPhoneOk; }
  std::optional<platform::PhoneStatus> Status() override { return platform::PhoneStatus{}; }
  std::string LastError() const override { return "oFono is not running on the system bus"; }
  std::vector<std::u16string> dialed;
};

// A refused call is not watched for: the handshake and the recorded number go at once, the
// dialog stays in front for its message, and the phone's words come back.
TEST(PlaceCallRefused, HandshakeAndNumberGoAtOnceAndThePhoneSaysWhy) {
  platform::MemoryRegistry registry;
  platform::ManualClock clock;
  platform::MemorySecrets secrets;
  RefusingPhone phone;
  platform::Env env;
  env.registry = &registry;
  env.clock = &clock;
  env.phone = &phone;
  env.secrets = &secrets;
  bool hidden = false;
  std::string why;
  EXPECT_EQ(PlaceCall(
                env, u"0800555,4711,1234#", [&] { hidden = true; }, &why),
            PlaceResult::Refused);
  EXPECT_EQ(phone.dialed, std::vector<std::u16string>{u"0800555,4711,1234#"});
  EXPECT_EQ(why, "oFono is not running on the system bus");
  EXPECT_FALSE(hidden);
  EXPECT_EQ(schema::ReadOr(registry, schema::kMyMade), 0u);
  EXPECT_FALSE(schema::Read(registry, schema::kPlacedNumber));
  EXPECT_EQ(clock.TotalSleptMs(), 200u);  // the look for a free line, no watch after
}

}  // namespace
}  // namespace zorvex
