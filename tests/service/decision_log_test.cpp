// The service's log: one line per decision on a call (taken over, let through and why, not
// taken over and why, cleaned up), never a digit string of a number, an account or a PIN; and
// the clean-up that is due when the service stops runs before it stops.
#include <gtest/gtest.h>

#include <algorithm>

#include "dialgate/place_call.h"
#include "service/exports.h"
#include "service/service_lifecycle.h"
#include "service/watcher.h"
#include "tests/service/service_fixture.h"

namespace zorvex::test {
namespace {

constexpr uint32_t kCalling = schema::kStatusCalling;

std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

// No line names a number: at most two digits in a row ("a number of 18 characters").
void ExpectNoNumbers(const std::vector<std::string>& lines) {
  for (const auto& line : lines) {
    int run = 0, longest = 0;
    for (char c : line) {
      run = (c >= '0' && c <= '9') ? run + 1 : 0;
      longest = std::max(longest, run);
    }
    EXPECT_LE(longest, 2) << line;
  }
}

// The whole road: each decision is one line, in the order taken.
TEST(DecisionLogTest, CardCallFromTakeOverToCleanUpIsOneLinePerDecision) {
  ServiceWorld world;
  UseEnvironment(&world.env);
  world.SetDword(schema::kEnable, 1);
  ASSERT_EQ(ZVS_Init(0), 1u);
  ASSERT_EQ(world.phone.MakeCall(u"+44 (20) 7946-0018"), platform::kPhoneOk);
  PlaceCall(world.env, u"08005550123,,123456,4711#,00442079460018#", {});
  world.clock.SleepMs(1000);
  ASSERT_EQ(world.phone.HangUp(), platform::kPhoneOk);
  ZVS_Deinit(1);
  UseEnvironment(nullptr);

  const std::vector<std::string> expected = {
      "Zorvex: taken over: the call to a number of 18 characters was ended and Dialgate "
      "started",
      "Zorvex: let through: the calling-card call Dialgate placed (a number of 41 characters), "
      "cleaned up when it ends",
      "Zorvex: cleaned up: the intercepted call's entry removed from the call log",
      "Zorvex: cleaned up: the calling-card call's entry removed from the call log",
  };
  EXPECT_EQ(world.log.Lines(), expected) << Joined(world.log.Lines());
  EXPECT_TRUE(world.callLog.Records().empty());
}

// Why a call was not taken over, for each reason there is.
TEST(DecisionLogTest, EveryCallNotTakenOverSaysWhy) {
  struct Case {
    const char* name;
    std::function<void(ServiceWorld&)> arrange;
    std::string line;
  } cases[] = {
      {"interception off", [](ServiceWorld& w) { w.SetDword(schema::kEnable, 0); },
       "Zorvex: let through: interception is off (Enable is not 1)"},
      {"domestic call at home in restricted mode",
       [](ServiceWorld& w) {
         w.SetDword(schema::kPhoneSettings, 1);
         w.SetDword(schema::kCountryCode, 49);
         w.SetDword(schema::kHomeCountryCode, 49);
       },
       "Zorvex: let through: the call to a number of 11 characters stays in the home country, "
       "at home (PhoneSettings: only international calls and calls while travelling use the "
       "card)"},
      {"ended by the user during the take-over",
       [](ServiceWorld& w) {
         auto sleeps = std::make_shared<int>(0);
         w.clock.OnSleep([&w, sleeps](platform::FileTime) {
           if ((*sleeps)++ == 1) w.phone.HangUp();  // between End key press and release
         });
       },
       "Zorvex: not taken over: the call to a number of 11 characters was ended by the user "
       "while the service ended it"},
      {"ended before the take-over",
       [](ServiceWorld& w) {
         auto sleeps = std::make_shared<int>(0);
         w.clock.OnSleep([&w, sleeps](platform::FileTime) {
           if ((*sleeps)++ == 0) w.phone.HangUp();
         });
       },
       "Zorvex: not taken over: the call to a number of 11 characters ended first"},
      {"Dialgate cannot start",
       [](ServiceWorld& w) { w.processes.failWith = "no program \\Dialgate.exe on the device"; },
       "Zorvex: taken over: the call to a number of 11 characters was ended, but Dialgate did "
       "not start: no program \\Dialgate.exe on the device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServiceWorld w;
    ServiceState s(w.env);
    w.SetDword(schema::kEnable, 1);
    c.arrange(w);
    ASSERT_EQ(w.phone.MakeCall(u"030 1234567"), platform::kPhoneOk);
    OnPhoneStatusChanged(s, kCalling);
    EXPECT_EQ(w.log.Lines(), std::vector<std::string>{c.line}) << Joined(w.log.Lines());
    ExpectNoNumbers(w.log.Lines());
  }
}

// The phone went idle after Dialgate's call, but the service stops before it has seen it (a
// device switched off: the phone first, then the services). The clean-up runs at the stop;
// a call still on, or Dialgate about to dial, is left for the next start.
TEST(DecisionLogTest, CleanUpDueAtTheStopRunsBeforeTheServiceStops) {
  struct Case {
    const char* name;
    uint32_t myMade;
    bool callStillOn;
    bool cleanedUp;
  } cases[] = {
      {"card call ended", 2, false, true},
      {"Dialgate about to dial", 3, false, false},
      {"card call still on", 2, true, false},
  };
  const std::u16string intercepted = u"+4930123456", cardCall = u"0800555,,123456,4711#";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServiceWorld w;
    w.SetDword(schema::kEnable, 1);
    auto state = StartService(w.env);
    // What the phone and Dialgate left, written without a status change the watcher sees.
    w.callLog.Append(platform::kCallFlagOutgoing | platform::kCallFlagEnded, intercepted,
                     w.clock.Now());
    w.callLog.Append(platform::kCallFlagOutgoing | platform::kCallFlagEnded, cardCall,
                     w.clock.Now());
    w.SetString(schema::kDelNumber, intercepted);
    w.SetString(schema::kPlacedNumber, *w.secrets.Protect(cardCall));
    if (c.callStillOn) {
      w.SetDword(schema::kMyMade, 3);
      w.phone.SetConnectDelayMs(600000);
      ASSERT_EQ(w.phone.MakeCall(cardCall), platform::kPhoneOk);  // Dialgate's, let through
    }
    w.SetDword(schema::kMyMade, c.myMade);
    StopService(std::move(state));
    EXPECT_EQ(w.callLog.Deleted().size(), c.cleanedUp ? 2u : 0u);
    EXPECT_EQ(w.Dword(schema::kMyMade), c.cleanedUp ? 0u : c.myMade);
    EXPECT_EQ(w.String(schema::kPlacedNumber).has_value(), !c.cleanedUp);
    std::string log = Joined(w.log.Lines());
    EXPECT_EQ(log.find("clean-up runs before the service stops") != std::string::npos, c.cleanedUp)
        << log;
    ExpectNoNumbers(w.log.Lines());
  }
}

}  // namespace
}  // namespace zorvex::test
