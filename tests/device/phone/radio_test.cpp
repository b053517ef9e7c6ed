// The simulated radio: call life, tones, the End key, failures, what it writes where, and what
// it lets out about the dial string.
#include "device/phone/radio.h"

#include <gtest/gtest.h>

#include "core/registry_schema.h"
#include "device/phone/phone_server.h"
#include "platform/calllog/memory_calllog.h"
#include "platform/phone/phone_protocol.h"
#include "platform/registry/memory_registry.h"
#include "tests/support/failing_registry.h"

namespace zorvex::phone {
namespace {

using platform::CallState;
using platform::FileTime;
using platform::MsToFileTime;
using platform::ToneWait;

constexpr FileTime kT0 = platform::ManualClock::kDefaultStart;
FileTime At(int64_t ms) { return kT0 + MsToFileTime(ms); }

class RadioTest : public ::testing::Test {
 protected:
  RadioTest()
      : radio_(
            registry_, log_, [this] { return nextPercent_; },
            [this](const std::string& line) { lines_.push_back(line); }) {
    radio_.Start();
  }

  uint32_t StatusWord() { return schema::ReadOr(registry_, schema::kStatus); }
  std::u16string CallerNumber() {
    return schema::Read(registry_, schema::kCallerNumber).value_or(u"<none>");
  }

  platform::MemoryRegistry registry_;
  platform::MemoryCallLog log_;
  uint32_t nextPercent_ = 50;
  std::vector<std::string> lines_;
  Radio radio_;
};

TEST_F(RadioTest, CallRunsThroughPausesTonesAndContinueThenLogsAtHangUp) {
  const std::u16string dial = u"5550100,12W3#";
  ASSERT_EQ(radio_.Dial(dial, At(0)), platform::kPhoneOk);
  EXPECT_EQ(StatusWord(), schema::kStatusCalling);
  EXPECT_EQ(CallerNumber(), dial);  // exactly as dialed, tones included
  auto s = radio_.Status();
  EXPECT_EQ(s.state, CallState::Calling);
  EXPECT_EQ(s.number, u"5550100");
  EXPECT_EQ(s.tonesLeft, 4u);

  // Connected after the default 1.5 s; the first "," then holds the tones for 2 s.
  radio_.Advance(At(1499));
  EXPECT_EQ(StatusWord(), schema::kStatusCalling);
  radio_.Advance(At(1500));
  EXPECT_EQ(StatusWord(), schema::kStatusTalking);
  EXPECT_EQ(radio_.Status().waiting, ToneWait::Pause);
  radio_.Advance(At(3499));
  EXPECT_EQ(radio_.Status().tonesLeft, 4u);
  EXPECT_EQ(radio_.NextEvent(), At(3500));

  // "1" and "2" take 100 ms each, then the "W" waits however long it takes.
  radio_.Advance(At(3600));
  EXPECT_EQ(radio_.Status().tonesLeft, 3u);
  radio_.Advance(At(60000));
  s = radio_.Status();
  EXPECT_EQ(s.tonesLeft, 2u);
  EXPECT_EQ(s.waiting, ToneWait::Continue);
  EXPECT_EQ(radio_.NextEvent(), std::nullopt);

  ASSERT_EQ(radio_.Continue(At(60000)), platform::kPhoneOk);
  radio_.Advance(At(60199));
  EXPECT_EQ(radio_.Status().tonesLeft, 1u);
  radio_.Advance(At(60200));
  EXPECT_EQ(radio_.Status().tonesLeft, 0u);
  EXPECT_EQ(radio_.Status().waiting, ToneWait::None);

  EXPECT_TRUE(log_.Records().empty());
  ASSERT_EQ(radio_.HangUp(At(61000)), platform::kPhoneOk);
  EXPECT_EQ(StatusWord(), 0u);
  EXPECT_EQ(CallerNumber(), u"<none>");  // the PIN does not stay behind in the state
  EXPECT_EQ(radio_.Status().state, CallState::Idle);
  auto records = log_.Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].second.flags, 0x5u);
  EXPECT_EQ(records[0].second.number, dial);
  EXPECT_EQ(records[0].second.time, At(0));  // stamped with the time it was dialed
}

TEST_F(RadioTest, EndKeyPressAndReleaseEndsACallBeingSetUp) {
  ASSERT_EQ(radio_.Dial(u"5550100", At(0)), platform::kPhoneOk);
  // A release without a press and other keys do nothing.
  radio_.Key(platform::kVkEnd, platform::kKeyEventKeyUp | platform::kKeyEventSilent, At(10));
  radio_.Key(0x72, platform::kKeyEventSilent, At(20));
  radio_.Key(0x72, platform::kKeyEventKeyUp | platform::kKeyEventSilent, At(30));
  EXPECT_EQ(StatusWord(), schema::kStatusCalling);
  // A press alone does not end the call yet; the release does.
  radio_.Key(platform::kVkEnd, platform::kKeyEventSilent, At(500));
  EXPECT_EQ(StatusWord(), schema::kStatusCalling);
  radio_.Key(platform::kVkEnd, platform::kKeyEventKeyUp | platform::kKeyEventSilent, At(550));
  EXPECT_EQ(StatusWord(), 0u);
  ASSERT_EQ(log_.Records().size(), 1u);
  // The ended call stays ended when its connect time passes.
  radio_.Advance(At(5000));
  EXPECT_EQ(StatusWord(), 0u);
}

TEST_F(RadioTest, FailedCallNeverConnectsAndIsLogged) {
  radio_.Configure({.connectDelayMs = 800, .failurePercent = 30});
  nextPercent_ = 29;  // below the chance: this call fails
  ASSERT_EQ(radio_.Dial(u"5550100,1", At(0)), platform::kPhoneOk);
  radio_.Advance(At(800));
  EXPECT_EQ(StatusWord(), 0u);
  ASSERT_EQ(log_.Records().size(), 1u);

  nextPercent_ = 30;  // at the chance: this one connects
  ASSERT_EQ(radio_.Dial(u"5550101", At(1000)), platform::kPhoneOk);
  radio_.Advance(At(1800));
  EXPECT_EQ(StatusWord(), schema::kStatusTalking);
}

TEST_F(RadioTest, RefusesWhatItCannotPlace) {
  ASSERT_EQ(radio_.Dial(u"5550100", At(0)), platform::kPhoneOk);
  EXPECT_EQ(radio_.Dial(u"5550199", At(10)), platform::kPhoneBusy);
  ASSERT_EQ(radio_.HangUp(At(20)), platform::kPhoneOk);

  for (std::u16string bad : {std::u16string(), std::u16string(u",123"), std::u16string(u"W1"),
                             std::u16string(u"555\n0100"), std::u16string(260, u'1')}) {
    EXPECT_EQ(radio_.Dial(bad, At(30)), platform::kPhoneBadRequest) << bad.size();
  }
  EXPECT_EQ(radio_.Dial(std::u16string(259, u'1'), At(40)), platform::kPhoneOk);
  ASSERT_EQ(radio_.HangUp(At(50)), platform::kPhoneOk);
  EXPECT_EQ(radio_.HangUp(At(60)), platform::kPhoneNoCall);
  EXPECT_EQ(radio_.Continue(At(60)), platform::kPhoneNoCall);
  EXPECT_EQ(radio_.SetNetwork(u"2620"), platform::kPhoneBadRequest);
  EXPECT_EQ(radio_.SetNetwork(u"26201x"), platform::kPhoneBadRequest);
}

TEST_F(RadioTest, CallLogEntryIsThereBeforeStatusGoesIdle) {
  size_t entriesAtIdle = 99;
  registry_.OnChange([&](platform::Hive, const std::u16string&, const std::u16string& name) {
    if (name == u"Status" && StatusWord() == 0) entriesAtIdle = log_.Records().size();
  });
  ASSERT_EQ(radio_.Dial(u"5550100", At(0)), platform::kPhoneOk);
  radio_.Advance(At(1500));
  ASSERT_EQ(radio_.HangUp(At(2000)), platform::kPhoneOk);
  EXPECT_EQ(entriesAtIdle, 1u);
}

// The service ends a call from inside the notification of the calling bit, while the radio is
// still writing it.
TEST_F(RadioTest, CallEndedFromInsideTheStatusChangeStaysEnded) {
  registry_.OnChange([&](platform::Hive, const std::u16string&, const std::u16string& name) {
    if (name == u"Status" && StatusWord() == schema::kStatusCalling) {
      radio_.Key(platform::kVkEnd, platform::kKeyEventSilent, At(0));
      radio_.Key(platform::kVkEnd, platform::kKeyEventKeyUp | platform::kKeyEventSilent, At(0));
    }
  });
  ASSERT_EQ(radio_.Dial(u"5550100,1", At(0)), platform::kPhoneOk);
  EXPECT_EQ(StatusWord(), 0u);
  EXPECT_EQ(radio_.Status().state, CallState::Idle);
  radio_.Advance(At(5000));
  EXPECT_EQ(StatusWord(), 0u);
  EXPECT_EQ(log_.Records().size(), 1u);
}

TEST_F(RadioTest, NothingItShowsCarriesTheTones) {
  radio_.SetNetwork(u"26201");
  ASSERT_EQ(radio_.Dial(u"0800,*9797#W*8686#", At(0)), platform::kPhoneOk);
  std::vector<std::string> seen;
  auto look = [&](FileTime t) {
    radio_.Advance(t);
    for (const auto& f : platform::phone_wire::EncodeStatus(radio_.Status())) seen.push_back(f);
  };
  look(At(100));
  look(At(4000));
  radio_.Continue(At(4000));
  look(At(9000));
  radio_.HangUp(At(9000));
  seen.insert(seen.end(), lines_.begin(), lines_.end());
  ASSERT_FALSE(lines_.empty());
  for (const auto& text : seen) {
    EXPECT_EQ(text.find("9797"), std::string::npos) << text;
    EXPECT_EQ(text.find("8686"), std::string::npos) << text;
  }
}

TEST_F(RadioTest, OperatorIsAnsweredOnTheCellularLineOnly) {
  EXPECT_EQ(radio_.Operator(kCellularLineId), std::nullopt);  // no network yet
  ASSERT_EQ(radio_.SetNetwork(u"310260"), platform::kPhoneOk);
  EXPECT_EQ(radio_.Operator(kCellularLineId), u"310260");
  EXPECT_EQ(radio_.Operator(0), std::nullopt);
  EXPECT_EQ(LineNames()[kCellularLineId], u"Cellular Line");
  ASSERT_EQ(radio_.SetNetwork(u""), platform::kPhoneOk);
  EXPECT_EQ(radio_.Operator(kCellularLineId), std::nullopt);
}

// A phone killed during a call left the dial string (PIN included) and a busy status in the
// state; the next start clears both.
TEST_F(RadioTest, StartClearsWhatAKilledPhoneLeftInTheState) {
  ASSERT_EQ(radio_.Dial(u"0800555,4711,1234#", At(0)), platform::kPhoneOk);
  radio_.Advance(At(2000));
  ASSERT_EQ(StatusWord(), schema::kStatusTalking);
  Radio restarted(
      registry_, log_, [] { return 0u; }, [](const std::string&) {});
  restarted.Start();
  EXPECT_EQ(StatusWord(), 0u);
  EXPECT_EQ(CallerNumber(), u"<none>");
}

// With the state values unwritable (the registry held by another writer) no call goes out:
// a call nobody can see would pass the service unseen. Writes that fail once a call runs or
// ends are made again until they succeed, so the state and the PIN never stay behind.
TEST_F(RadioTest, CallThatCannotBeRecordedIsNotPlacedAndFailedStateWritesAreMadeAgain) {
  for (std::u16string failing : {u"Caller Number", u"Status"}) {
    platform::MemoryRegistry registry;
    test::FailingRegistry locked(registry);
    platform::MemoryCallLog log;
    Radio radio(
        locked, log, [] { return 99u; }, [](const std::string&) {});
    radio.Start();
    locked.FailWritesOf(failing, true);
    EXPECT_EQ(radio.Dial(u"0800555,4711,1234#", At(0)), platform::kPhoneStateFailed);
    EXPECT_EQ(radio.Status().state, CallState::Idle);
    radio.Advance(At(5000));
    EXPECT_TRUE(log.Records().empty()) << "no call, nothing to log";
    locked.FailWritesOf(failing, false);
    radio.Advance(At(5001));
    EXPECT_FALSE(radio.StateBehind());
    EXPECT_EQ(schema::ReadOr(registry, schema::kStatus), 0u);
    EXPECT_FALSE(schema::Read(registry, schema::kCallerNumber));
    EXPECT_EQ(radio.Dial(u"5550100", At(6000)), platform::kPhoneOk);
  }

  platform::MemoryRegistry registry;
  test::FailingRegistry locked(registry);
  platform::MemoryCallLog log;
  Radio radio(
      locked, log, [] { return 99u; }, [](const std::string&) {});
  radio.Start();
  ASSERT_EQ(radio.Dial(u"0800555,4711,1234#", At(0)), platform::kPhoneOk);
  locked.FailAllWrites(true);
  EXPECT_EQ(radio.HangUp(At(100)), platform::kPhoneOk);
  EXPECT_TRUE(radio.StateBehind());
  EXPECT_EQ(schema::Read(registry, schema::kCallerNumber), u"0800555,4711,1234#");
  locked.FailAllWrites(false);
  radio.Advance(At(1100));
  EXPECT_FALSE(radio.StateBehind());
  EXPECT_EQ(schema::ReadOr(registry, schema::kStatus), 0u);
  EXPECT_FALSE(schema::Read(registry, schema::kCallerNumber));
}

// A key event is answered at once and acts afterwards: the End key's release does not wait for
// the call to end and the call log to be written. Every request to end counts, call or not.
TEST_F(RadioTest, KeyIsAnsweredBeforeItActsAndEveryEndRequestCounts) {
  EXPECT_EQ(radio_.Status().endRequests, 0u);
  ASSERT_EQ(radio_.Dial(u"5550100", At(0)), platform::kPhoneOk);
  EXPECT_EQ(Answer(radio_, {"key", "115", "4"}, At(10)), platform::phone_wire::OkLine());
  Reply release = Prepare(radio_, {"key", "115", "6"}, At(20));
  EXPECT_EQ(release.line, platform::phone_wire::OkLine());
  EXPECT_EQ(StatusWord(), schema::kStatusCalling) << "answered, not yet acted";
  EXPECT_TRUE(log_.Records().empty());
  ASSERT_TRUE(release.then);
  release.then();
  EXPECT_EQ(StatusWord(), 0u);
  EXPECT_EQ(log_.Records().size(), 1u);
  EXPECT_EQ(radio_.Status().endRequests, 1u);

  EXPECT_EQ(radio_.HangUp(At(30)), platform::kPhoneNoCall);        // no call, still asked
  radio_.Key(platform::kVkEnd, platform::kKeyEventKeyUp, At(40));  // a release alone: no
  radio_.Key(platform::kVkEnd, 0, At(50));
  radio_.Key(platform::kVkEnd, platform::kKeyEventKeyUp, At(60));
  EXPECT_EQ(radio_.Status().endRequests, 3u);
  auto decoded =
      platform::phone_wire::DecodeStatus(platform::phone_wire::EncodeStatus(radio_.Status()));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->endRequests, 3u);
}

// The phone program's answers to request lines, bad ones included.
TEST_F(RadioTest, AnswersRequestLines) {
  struct Row {
    std::vector<std::string> request;
    std::string answerStart;
  };
  const Row rows[] = {
      {{"status"}, "ok\tidle\t\t0\tnone\t"},
      {{"dial", "5550100,1"}, "ok"},
      {{"dial", "5550101"}, "err\t-1\t"},
      {{"status"}, "ok\tcalling\t5550100\t1\tnone\t"},
      {{"key", "115", "4"}, "ok"},
      {{"key", "115", "6"}, "ok"},
      {{"hangup"}, "err\t-3\t"},
      {{"continue"}, "err\t-3\t"},
      {{"key", "300", "0"}, "err\t-2\t"},
      {{"key", "x", "0"}, "err\t-2\t"},
      {{"network", "23410"}, "ok"},
      {{"network", "2341"}, "err\t-2\t"},
      {{"lines"}, "ok\tInfrared Line\tCellular Line"},
      {{"operator", "1"}, "ok\t23410"},
      {{"operator", "0"}, "err\t-2\t"},
      {{"config", "100", "101"}, "err\t-2\t"},
      {{"config", "100", "0"}, "ok"},
      {{"dial"}, "err\t-2\t"},
      {{"reboot"}, "err\t-2\t"},
      {{}, "err\t-2\t"},
  };
  for (const auto& row : rows) {
    std::string answer = Answer(radio_, row.request, At(0));
    EXPECT_EQ(answer.substr(0, row.answerStart.size()), row.answerStart)
        << (row.request.empty() ? "(empty)" : row.request[0]) << " -> " << answer;
  }
  EXPECT_EQ(radio_.settings().connectDelayMs, 100u);
}

}  // namespace
}  // namespace zorvex::phone
