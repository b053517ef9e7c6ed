// The whole road of one calling-card call through the service's exports, on fakes: dial,
// take-over, Dialgate's call let through, hang-up, clean-up.
#include <gtest/gtest.h>

#include "dialgate/place_call.h"
#include "service/exports.h"
#include "tests/service/service_fixture.h"

namespace zorvex::test {
namespace {

using platform::kKeyEventKeyUp;
using platform::kKeyEventSilent;
using platform::kVkEnd;

class ScenarioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseEnvironment(&world.env);
    world.SetDword(schema::kEnable, 1);
    world.SetString(schema::kInstallDir, u"\\Program Files\\Orvane\\Zorvex");
    ASSERT_EQ(ZVS_Init(0), 1u);
  }
  void TearDown() override {
    ZVS_Deinit(1);
    UseEnvironment(nullptr);
  }
  ServiceWorld world;
};

TEST_F(ScenarioTest, CallingCardCallFromDialToCleanUp) {
  const std::u16string dialed = u"+44 (20) 7946-0018";
  ASSERT_EQ(world.phone.MakeCall(dialed), platform::kPhoneOk);

  // Take-over: the number is kept, the call ended with the silent End key, Dialgate started.
  EXPECT_EQ(world.String(schema::kDelNumber), dialed);
  using Key = std::pair<uint8_t, uint32_t>;
  EXPECT_EQ(world.phone.Keys(), (std::vector<Key>{{kVkEnd, kKeyEventSilent},
                                                  {kVkEnd, kKeyEventKeyUp | kKeyEventSilent}}));
  EXPECT_EQ(world.clock.Sleeps(), (std::vector<uint32_t>{500, 50, 500}));
  auto started = world.processes.Started();
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].module, u"\\Program Files\\Orvane\\Zorvex\\Dialgate.exe");
  EXPECT_EQ(started[0].commandLine, dialed);
  EXPECT_EQ(world.phone.Status()->state, platform::CallState::Idle);
  EXPECT_EQ(world.Dword(schema::kMyMade), 0u);

  // Dialgate places the calling-card call; the service lets it through.
  const std::u16string cardCall = u"08005550123,,4711,1234#,00442079460018#";
  PlaceCall(world.env, cardCall, {});
  EXPECT_EQ(world.phone.Dialed().back(), cardCall);
  EXPECT_EQ(world.phone.Keys().size(), 2u) << "Dialgate's own call must not be ended";
  EXPECT_EQ(world.processes.Started().size(), 1u);
  EXPECT_EQ(world.Dword(schema::kMyMade), 2u);
  world.clock.SleepMs(1000);  // the call connects: the talking bit alone changes nothing
  EXPECT_EQ(world.phone.Status()->state, platform::CallState::Talking);
  EXPECT_EQ(world.processes.Started().size(), 1u);
  world.SetString(schema::kUseNumber, u"not used on this call");
  ASSERT_EQ(world.callLog.Records().size(), 1u);

  // Hang-up: both log entries go, the handshake and the per-call values are cleared.
  int flushesBefore = world.registry.FlushCount();
  ASSERT_EQ(world.phone.HangUp(), platform::kPhoneOk);
  ZVS_Deinit(1);  // waits for the clean-up worker
  EXPECT_TRUE(world.callLog.Records().empty());
  EXPECT_EQ(world.callLog.Deleted().size(), 2u);
  EXPECT_EQ(world.Dword(schema::kMyMade), 0u);
  EXPECT_GT(world.registry.FlushCount(), flushesBefore);
  EXPECT_FALSE(world.String(schema::kDelNumber));
  EXPECT_FALSE(world.String(schema::kUseNumber));
  EXPECT_EQ(world.callLog.MountedNow(), 0);
  EXPECT_EQ(world.callLog.OpenNow(), 0);
}

TEST_F(ScenarioTest, OtherEntriesOfTheLogStay) {
  world.callLog.Append(platform::kCallFlagOutgoing | platform::kCallFlagEnded, u"5550100",
                       world.clock.Now());
  ASSERT_EQ(world.phone.MakeCall(u"+4930123456"), platform::kPhoneOk);
  PlaceCall(world.env, u"0800555,99#", {});
  ASSERT_EQ(world.phone.HangUp(), platform::kPhoneOk);
  ZVS_Deinit(1);
  EXPECT_EQ(world.CallLogNumbers(), std::vector<std::u16string>{u"5550100"});
}

// The services host is killed during the calling-card call and started again: the clean-up
// that was due is not lost. Ended while the service was away, it runs at the start; still
// on at the start, it runs when the call ends.
TEST_F(ScenarioTest, CleanUpDueWhileTheServiceWasStoppedRunsAfterItsStart) {
  ZVS_Deinit(1);  // each round starts its own
  for (bool endsWhileStopped : {true, false}) {
    ServiceWorld w;
    UseEnvironment(&w.env);
    w.SetDword(schema::kEnable, 1);
    ASSERT_EQ(ZVS_Init(0), 1u);
    ASSERT_EQ(w.phone.MakeCall(u"+4930123456"), platform::kPhoneOk);  // taken over
    const std::u16string cardCall = u"08005550123,,4711,1234#,00494930123456#";
    w.phone.SetConnectDelayMs(600000);  // the card call stays on while the service is away
    PlaceCall(w.env, cardCall, {});
    ASSERT_EQ(w.Dword(schema::kMyMade), 2u);
    ZVS_Deinit(1);  // as far as the handshake goes, a kill: nothing runs at the stop
    if (endsWhileStopped) {
      ASSERT_EQ(w.phone.HangUp(), platform::kPhoneOk);
    }
    ASSERT_EQ(w.callLog.Records().size(), endsWhileStopped ? 2u : 1u);

    ASSERT_EQ(ZVS_Init(0), 1u);
    if (!endsWhileStopped) {
      ASSERT_EQ(w.phone.HangUp(), platform::kPhoneOk);
    }
    ZVS_Deinit(1);  // waits for the worker
    EXPECT_TRUE(w.callLog.Records().empty()) << "ended while stopped: " << endsWhileStopped;
    EXPECT_EQ(w.Dword(schema::kMyMade), 0u);
    EXPECT_FALSE(w.String(schema::kPlacedNumber));
    EXPECT_FALSE(w.String(schema::kDelNumber));
  }
  UseEnvironment(&world.env);
}

// A card call that fails to connect about 1.1 s after dialing, then the user's next, ordinary
// call: the user's own call-log entries all stay.
TEST_F(ScenarioTest, FailedCardCallLeavesNothingThatCostsTheUserEntriesLater) {
  world.SetDword(schema::kPhoneSettings, 1);  // restricted: domestic calls at home go through
  world.SetDword(schema::kCountryCode, 49);
  world.SetDword(schema::kHomeCountryCode, 49);
  for (int i = 0; i < 2; ++i) {
    world.callLog.Append(platform::kCallFlagOutgoing | platform::kCallFlagEnded, u"030 1234567",
                         world.clock.Now() - platform::MsToFileTime(60000 * (i + 1)));
  }
  ASSERT_EQ(world.phone.MakeCall(u"+44 20 7946 0018"), platform::kPhoneOk);  // taken over
  world.phone.SetConnectDelayMs(1100);
  world.phone.SetFailurePercent(100);
  PlaceCall(world.env, u"08005550123,,4711,1234#", {});
  world.phone.SetFailurePercent(0);
  EXPECT_EQ(world.Dword(schema::kMyMade), 0u);

  ASSERT_EQ(world.phone.MakeCall(u"030 1234567"), platform::kPhoneOk);  // goes through
  world.clock.SleepMs(2000);
  ASSERT_EQ(world.phone.HangUp(), platform::kPhoneOk);
  ZVS_Deinit(1);
  EXPECT_EQ(world.CallLogNumbers(), std::vector<std::u16string>(3, u"030 1234567"));
}

}  // namespace
}  // namespace zorvex::test
