// The phone's oFono backend on a scripted oFono: what it dials and when it sends which tones,
// how it follows another dialer's call, the words for every reason no call is placed, and
// what it writes into the phone state and the call log.
#include "device/phone/ofono_bridge.h"

#include <gtest/gtest.h>

#include <deque>

#include "core/registry_schema.h"
#include "device/phone/phone_server.h"
#include "device/phone/radio.h"
#include "platform/base/clock.h"
#include "platform/calllog/memory_calllog.h"
#include "platform/registry/memory_registry.h"

namespace zorvex::phone {
namespace {

using platform::CallState;
using platform::FileTime;
using platform::MsToFileTime;
using platform::ToneWait;

constexpr FileTime kT0 = platform::ManualClock::kDefaultStart;
FileTime At(int64_t ms) { return kT0 + MsToFileTime(ms); }
int64_t Ms(FileTime t) { return (t - kT0) / 10000; }

// oFono as a script: a ready modem, every request recorded; answers to Hangup and SendTones
// wait until the test gives them (oFono answers SendTones only once it has played them).
class ScriptedOfono : public OfonoPort {
 public:
  explicit ScriptedOfono(platform::ManualClock& clock) : clock_(clock) {
    modem.daemon = true;
    modem.path = "/phonesim";
    modem.powered = modem.online = modem.voiceCalls = true;
    modem.registration = "registered";
    modem.mcc = "262";
    modem.mnc = "01";
  }

  std::string BusName() const override { return "the bus unix:path=/x/bus.sock"; }
  const OfonoModem& Modem() const override { return modem; }
  std::vector<OfonoCall> Calls() const override { return calls; }
  OfonoError Dial(const std::string& number, std::string* path) override {
    dialed.push_back(number);
    if (dialError) return dialError;
    *path = "/phonesim/voicecall0" + std::to_string(dialed.size());
    return {};
  }
  void Hangup(const std::string& callPath, Done done) override {
    hangups.push_back(callPath);
    pendingHangups.push_back(std::move(done));
  }
  void SendTones(const std::string& tones, Done done) override {
    sent.push_back({Ms(clock_.Now()), tones});
    pendingTones.push_back(std::move(done));
  }

  // oFono's answer to the oldest request of that kind.
  void FinishTones(const OfonoError& error = {}) { Finish(&pendingTones, error); }
  void FinishHangup(const OfonoError& error = {}) { Finish(&pendingHangups, error); }

  OfonoModem modem;
  std::vector<OfonoCall> calls;
  OfonoError dialError;
  std::vector<std::string> dialed, hangups;
  std::vector<std::pair<int64_t, std::string>> sent;  // time in ms, tones
  std::deque<Done> pendingTones, pendingHangups;

 private:
  static void Finish(std::deque<Done>* pending, const OfonoError& error) {
    ASSERT_FALSE(pending->empty());
    Done done = std::move(pending->front());
    pending->pop_front();
    if (done) done(error);
  }
  platform::ManualClock& clock_;
};

const OfonoError kBusy{"org.ofono.Error.InProgress", "Operation already in progress"};

class OfonoBridgeTest : public ::testing::Test {
 protected:
  OfonoBridgeTest()
      : ofono_(clock_), bridge_(ofono_, registry_, log_, clock_, [this](const std::string& line) {
          lines_.push_back(line);
        }) {
    bridge_.Start();
  }

  uint32_t StatusWord() { return schema::ReadOr(registry_, schema::kStatus); }
  std::u16string CallerNumber() {
    return schema::Read(registry_, schema::kCallerNumber).value_or(u"<none>");
  }
  // Moves the clock to ms and lets the bridge catch up.
  void To(int64_t ms) {
    clock_.Advance(static_cast<uint32_t>(ms - Ms(clock_.Now())));
    bridge_.Advance(clock_.Now());
  }
  std::string AllLines() const {
    std::string all;
    for (const auto& l : lines_) all += l + "\n";
    return all;
  }

  platform::ManualClock clock_{kT0};
  platform::MemoryRegistry registry_;
  platform::MemoryCallLog log_;
  std::vector<std::string> lines_;
  ScriptedOfono ofono_;
  OfonoBridge bridge_;
};

// The road of a card call: oFono dials the access number alone; once the call is active the
// tones between two pauses go out together, each "," holding them two seconds, "W" until
// Continue; at the end the call log has the dial string and the state is idle again.
TEST_F(OfonoBridgeTest, OwnCallDialsTheAccessNumberThenSendsTheRestWithItsPauses) {
  const std::u16string dial = u"0302,,123,,4711W99#";
  ASSERT_EQ(bridge_.Dial(dial, clock_.Now()), platform::kPhoneOk);
  EXPECT_EQ(ofono_.dialed, std::vector<std::string>{"0302"});
  EXPECT_EQ(StatusWord(), schema::kStatusCalling);
  EXPECT_EQ(CallerNumber(), dial);
  EXPECT_EQ(bridge_.Status().number, u"0302");
  EXPECT_EQ(bridge_.Status().tonesLeft, 10u);
  const std::string path = "/phonesim/voicecall01";
  bridge_.CallAdded({path, "dialing", "0302"});
  To(500);
  bridge_.CallChanged({path, "alerting", "0302"});
  EXPECT_EQ(StatusWord(), schema::kStatusCalling);

  To(1000);
  bridge_.CallChanged({path, "active", "0302"});
  EXPECT_EQ(StatusWord(), schema::kStatusTalking);
  EXPECT_EQ(bridge_.Status().waiting, ToneWait::Pause);
  EXPECT_EQ(bridge_.NextEvent(), At(3000));
  To(2999);
  EXPECT_TRUE(ofono_.sent.empty());
  To(4999);  // the second "," runs from 3000
  EXPECT_TRUE(ofono_.sent.empty());
  To(5000);
  To(5350);
  ofono_.FinishTones();  // played: the next pause starts now
  EXPECT_EQ(bridge_.Status().tonesLeft, 7u);
  To(9349);
  EXPECT_EQ(ofono_.sent.size(), 1u);
  To(9350);
  ofono_.FinishTones();
  EXPECT_EQ(bridge_.Status().waiting, ToneWait::Continue);
  EXPECT_EQ(bridge_.Continue(clock_.Now()), platform::kPhoneOk);
  ofono_.FinishTones();
  EXPECT_EQ(ofono_.sent, (std::vector<std::pair<int64_t, std::string>>{
                             {5000, "123"}, {9350, "4711"}, {9350, "99#"}}));
  EXPECT_EQ(bridge_.Status().tonesLeft, 0u);

  EXPECT_EQ(bridge_.HangUp(clock_.Now()), platform::kPhoneOk);
  EXPECT_EQ(ofono_.hangups, std::vector<std::string>{path});
  ofono_.FinishHangup();
  EXPECT_EQ(StatusWord(), schema::kStatusTalking);  // until oFono says the call is gone
  bridge_.CallRemoved(path);
  EXPECT_EQ(StatusWord(), 0u);
  EXPECT_EQ(CallerNumber(), u"<none>");
  auto entries = log_.List();
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ((*entries)[0].number, dial);
  EXPECT_EQ((*entries)[0].flags, platform::kCallFlagOutgoing | platform::kCallFlagEnded);
  EXPECT_EQ((*entries)[0].time, At(0));
  // The log tells what happens by counts; no tone reaches it.
  EXPECT_EQ(AllLines().find("4711"), std::string::npos) << AllLines();
  EXPECT_EQ(AllLines().find("99#"), std::string::npos) << AllLines();
}

// Every reason no call can be placed now, in the words the phone application and the
// call-time dialog show; nothing is dialed (or what oFono refused is undone), the state is
// idle and the call log empty.
TEST_F(OfonoBridgeTest, EveryReasonForNoCallIsSaidInWordsAndLeavesNothing) {
  struct Case {
    const char* what;
    std::function<void(ScriptedOfono&)> make;
    int32_t code;
    std::string words;
    bool dialed;
  };
  const Case cases[] = {
      {"oFono absent", [](ScriptedOfono& o) { o.modem = OfonoModem{}; },
       platform::kPhoneUnavailable, "oFono is not running on the bus unix:path=/x/bus.sock", false},
      {"no modem", [](ScriptedOfono& o) { o.modem.path.clear(); }, platform::kPhoneUnavailable,
       "oFono has no modem", false},
      {"not powered", [](ScriptedOfono& o) { o.modem.powered = false; },
       platform::kPhoneUnavailable, "the modem /phonesim is not powered", false},
      {"offline", [](ScriptedOfono& o) { o.modem.online = false; }, platform::kPhoneUnavailable,
       "the modem /phonesim is offline", false},
      {"no voice calls", [](ScriptedOfono& o) { o.modem.voiceCalls = false; },
       platform::kPhoneUnavailable, "the modem /phonesim offers no voice calls", false},
      {"not registered", [](ScriptedOfono& o) { o.modem.registration = "searching"; },
       platform::kPhoneUnavailable,
       "the modem /phonesim is not registered with a network (searching)", false},
      {"Dial refused",
       [](ScriptedOfono& o) {
         o.dialError = {"org.ofono.Error.Failed", "Operation failed"};
       },
       platform::kPhoneRefused, "oFono refused the call: Operation failed (org.ofono.Error.Failed)",
       true},
  };
  for (const auto& c : cases) {
    platform::ManualClock clock{kT0};
    platform::MemoryRegistry registry;
    platform::MemoryCallLog log;
    ScriptedOfono ofono(clock);
    std::vector<std::string> lines;
    OfonoBridge bridge(ofono, registry, log, clock,
                       [&](const std::string& l) { lines.push_back(l); });
    bridge.Start();
    c.make(ofono);
    bridge.ModemChanged();
    EXPECT_EQ(bridge.Dial(u"03023125101,,4711", clock.Now()), c.code) << c.what;
    EXPECT_EQ(bridge.Refusal(), c.words) << c.what;
    EXPECT_EQ(!ofono.dialed.empty(), c.dialed) << c.what;
    EXPECT_EQ(schema::ReadOr(registry, schema::kStatus), 0u) << c.what;
    EXPECT_FALSE(schema::Read(registry, schema::kCallerNumber)) << c.what;
    EXPECT_TRUE(log.List()->empty()) << c.what;
    EXPECT_EQ(bridge.Status().state, CallState::Idle) << c.what;
    // The phone program answers with the same words; the dial string stays out of them.
    std::string answer = Answer(bridge, {"dial", "03023125101,,4711"}, clock.Now());
    EXPECT_EQ(answer, "err\t" + std::to_string(c.code) + "\t" + c.words) << c.what;
    ASSERT_FALSE(lines.empty()) << c.what;
    EXPECT_EQ(lines.back(), "the call was not placed: " + c.words) << c.what;
  }
}

// A call another dialer placed shows as the phone's own would: its number in "Caller
// Number", the calling bit, and the End key hangs it up. Incoming calls are not followed, nor
// a second call while one is.
TEST_F(OfonoBridgeTest, AnotherDialersCallIsFollowedAndTheEndKeyHangsItUp) {
  bridge_.CallAdded({"/phonesim/voicecall07", "incoming", "+4930123"});
  EXPECT_EQ(StatusWord(), 0u);
  bridge_.CallRemoved("/phonesim/voicecall07");

  To(100);
  bridge_.CallAdded({"/phonesim/voicecall01", "dialing", "+12125550199"});
  EXPECT_EQ(CallerNumber(), u"+12125550199");
  EXPECT_EQ(StatusWord(), schema::kStatusCalling);
  EXPECT_EQ(bridge_.Dial(u"0302", clock_.Now()), platform::kPhoneBusy);
  bridge_.CallAdded({"/phonesim/voicecall02", "dialing", "+4989555"});
  EXPECT_EQ(CallerNumber(), u"+12125550199");

  To(600);
  auto before = bridge_.Status().endRequests;
  bridge_.Key(platform::kVkEnd, platform::kKeyEventSilent, clock_.Now());
  EXPECT_TRUE(ofono_.hangups.empty());  // the key acts when it is released
  bridge_.Key(platform::kVkEnd, platform::kKeyEventKeyUp | platform::kKeyEventSilent, clock_.Now());
  EXPECT_EQ(ofono_.hangups, std::vector<std::string>{"/phonesim/voicecall01"});
  EXPECT_EQ(bridge_.Status().endRequests, before + 1);
  ofono_.FinishHangup();
  bridge_.CallRemoved("/phonesim/voicecall01");
  EXPECT_EQ(StatusWord(), 0u);
  auto entries = log_.List();
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ((*entries)[0].number, u"+12125550199");
  EXPECT_EQ((*entries)[0].time, At(100));
}

// A call oFono already has when the phone starts is followed from there.
TEST_F(OfonoBridgeTest, CallInProgressAtStartIsFollowed) {
  platform::MemoryRegistry registry;
  platform::MemoryCallLog log;
  ofono_.calls = {{"/phonesim/voicecall03", "active", "08001234"}};
  OfonoBridge bridge(ofono_, registry, log, clock_, [](const std::string&) {});
  bridge.Start();
  EXPECT_EQ(schema::ReadOr(registry, schema::kStatus), schema::kStatusTalking);
  EXPECT_EQ(bridge.Status().number, u"08001234");
}

// oFono answers nothing else while it plays tones: a hang-up meanwhile is asked again until it
// is taken, and no further tones go out once it was asked for.
TEST_F(OfonoBridgeTest, HangUpWhileTonesPlayIsRepeatedUntilOfonoTakesIt) {
  ASSERT_EQ(bridge_.Dial(u"0302,123,456", clock_.Now()), platform::kPhoneOk);
  const std::string path = "/phonesim/voicecall01";
  bridge_.CallChanged({path, "active", "0302"});
  To(2000);
  ASSERT_EQ(ofono_.sent.size(), 1u);
  EXPECT_EQ(bridge_.HangUp(clock_.Now()), platform::kPhoneOk);
  ofono_.FinishHangup(kBusy);
  EXPECT_EQ(bridge_.NextEvent(), At(2100));
  for (int i = 1; i <= 3; ++i) {
    To(2000 + 100 * i);
    ofono_.FinishHangup(kBusy);
  }
  ofono_.FinishTones();
  To(2400);
  EXPECT_EQ(ofono_.hangups.size(), 5u);
  ofono_.FinishHangup();
  bridge_.CallRemoved(path);
  EXPECT_EQ(ofono_.sent.size(), 1u);  // "456" never went
  EXPECT_EQ(StatusWord(), 0u);
  EXPECT_EQ(log_.List()->size(), 1u);
}

// A tone request oFono found busy goes again; one it refused drops the rest of the string.
TEST_F(OfonoBridgeTest, BusyTonesGoAgainAndRefusedOnesEndTheTones) {
  ASSERT_EQ(bridge_.Dial(u"0302,12,34", clock_.Now()), platform::kPhoneOk);
  bridge_.CallChanged({"/phonesim/voicecall01", "active", "0302"});
  To(2000);
  ofono_.FinishTones(kBusy);
  To(2100);
  ASSERT_EQ(ofono_.sent.size(), 2u);
  EXPECT_EQ(ofono_.sent[1], (std::pair<int64_t, std::string>{2100, "12"}));
  ofono_.FinishTones({"org.ofono.Error.Failed", "Operation failed"});
  EXPECT_EQ(bridge_.Status().tonesLeft, 0u);
  To(9000);
  EXPECT_EQ(ofono_.sent.size(), 2u);
}

// When oFono leaves the bus (or the modem stops offering calls) the call is over for the
// phone: logged, idle; the next dial says why it cannot go out.
TEST_F(OfonoBridgeTest, OfonoLeavingEndsTheCall) {
  ASSERT_EQ(bridge_.Dial(u"0302,4711", clock_.Now()), platform::kPhoneOk);
  bridge_.CallChanged({"/phonesim/voicecall01", "active", "0302"});
  To(2000);
  ASSERT_EQ(ofono_.pendingTones.size(), 1u);
  ofono_.modem = OfonoModem{};
  bridge_.ModemChanged();
  EXPECT_EQ(StatusWord(), 0u);
  EXPECT_EQ(CallerNumber(), u"<none>");
  EXPECT_EQ(log_.List()->size(), 1u);
  EXPECT_EQ(bridge_.Dial(u"0302", clock_.Now()), platform::kPhoneUnavailable);
  // A tone answer that comes after the call ended moves nothing.
  ofono_.FinishTones();
  EXPECT_EQ(bridge_.Status().state, CallState::Idle);
}

// The operator the phone reports (to network detection) is the modem's while it is
// registered, on the cellular line only; the network is not the phone's to set.
TEST_F(OfonoBridgeTest, OperatorFollowsTheModemsRegistration) {
  EXPECT_EQ(bridge_.Operator(kCellularLineId), u"26201");
  EXPECT_EQ(bridge_.Operator(0), std::nullopt);
  EXPECT_EQ(bridge_.Status().network, u"26201");
  ofono_.modem.mcc = "234";
  ofono_.modem.mnc = "150";
  ofono_.modem.registration = "roaming";
  EXPECT_EQ(bridge_.Operator(kCellularLineId), u"234150");
  ofono_.modem.registration = "unregistered";
  EXPECT_EQ(bridge_.Operator(kCellularLineId), std::nullopt);
  EXPECT_EQ(bridge_.Status().network, u"");

  EXPECT_EQ(Answer(bridge_, {"network", "26202"}, clock_.Now()),
            "err\t-6\ton oFono the network is the modem's (on the device's AT modem: "
            "zorvex-device modem operator MCCMNC)");
  EXPECT_EQ(bridge_.ConfigureCalls({0, 0}), platform::kPhoneRefused);
}

}  // namespace
}  // namespace zorvex::phone
