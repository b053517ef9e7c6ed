// Tones typed during a call: the radio queues them behind the dial string, plays them, and
// lets nothing of them out (status, log lines, call log); over the wire as the "tones" request.
#include <gtest/gtest.h>

#include "device/phone/phone_server.h"
#include "device/phone/radio.h"
#include "platform/base/text.h"
#include "platform/calllog/memory_calllog.h"
#include "platform/phone/phone_protocol.h"
#include "platform/registry/memory_registry.h"

namespace zorvex::phone {
namespace {

using platform::FileTime;

constexpr FileTime kT0 = platform::ManualClock::kDefaultStart;
FileTime At(int64_t ms) { return kT0 + platform::MsToFileTime(ms); }

class TypedTonesTest : public ::testing::Test {
 protected:
  TypedTonesTest()
      : radio(
            registry, callLog, [] { return 99u; },
            [this](const std::string& line) { lines.push_back(line); }) {
    radio.Start();
  }

  platform::MemoryRegistry registry;
  platform::MemoryCallLog callLog;
  std::vector<std::string> lines;
  Radio radio;
};

TEST_F(TypedTonesTest, QueuedBehindTheDialStringPlayedAndNeverLetOut) {
  ASSERT_EQ(radio.Dial(u"03023125101,12", At(0)), platform::kPhoneOk);
  // Not connected yet: nothing to send them on.
  EXPECT_EQ(radio.SendTones(u"47", At(100)), platform::kPhoneNoCall);

  radio.Advance(At(1500));  // connected; the "," holds the tones for 2 s
  ASSERT_EQ(radio.SendTones(u"4711", At(1600)), platform::kPhoneOk);
  EXPECT_EQ(radio.Status().tonesLeft, 6u);  // "12" of the dial string, then "4711"
  radio.Advance(At(3500 + 2 * kToneMs));
  EXPECT_EQ(radio.Status().tonesLeft, 4u);
  radio.Advance(At(3500 + 6 * kToneMs));
  EXPECT_EQ(radio.Status().tonesLeft, 0u);

  // With nothing left to play, typed tones start at once.
  ASSERT_EQ(radio.SendTones(u"9", At(5000)), platform::kPhoneOk);
  EXPECT_EQ(radio.Status().tonesLeft, 1u);
  radio.Advance(At(5000 + kToneMs));
  EXPECT_EQ(radio.Status().tonesLeft, 0u);

  ASSERT_EQ(radio.HangUp(At(6000)), platform::kPhoneOk);
  auto log = callLog.List();
  ASSERT_TRUE(log && log->size() == 1u);
  EXPECT_EQ((*log)[0].number, u"03023125101,12");  // the call as dialed, nothing typed
  for (const auto& line : lines) EXPECT_EQ(line.find("4711"), std::string::npos) << line;
}

TEST_F(TypedTonesTest, RefusesWhatIsNoTone) {
  ASSERT_EQ(radio.Dial(u"0302", At(0)), platform::kPhoneOk);
  radio.Advance(At(1500));
  for (std::u16string_view bad : {u"", u"1+2", u"12W", u"1 2", u"x"}) {
    EXPECT_EQ(radio.SendTones(bad, At(1600)), platform::kPhoneBadRequest)
        << platform::Utf16ToUtf8(bad);
  }
  EXPECT_EQ(radio.SendTones(std::u16string(kMaxDialChars + 1, u'1'), At(1600)),
            platform::kPhoneBadRequest);
  EXPECT_EQ(radio.SendTones(u"0123456789*#ABCD,", At(1600)), platform::kPhoneOk);
  EXPECT_EQ(radio.Status().tonesLeft, 16u);
}

TEST_F(TypedTonesTest, TonesRequestOverTheWire) {
  namespace wire = platform::phone_wire;
  EXPECT_EQ(wire::Split(Answer(radio, {"tones", "1"}, At(0)))[0], "err");
  ASSERT_EQ(radio.Dial(u"0302", At(0)), platform::kPhoneOk);
  EXPECT_EQ(Answer(radio, {"tones", "12#"}, At(2000)), wire::OkLine());
  EXPECT_EQ(radio.Status().tonesLeft, 3u);
  auto refused = wire::Split(Answer(radio, {"tones", "1+"}, At(2000)));
  ASSERT_EQ(refused.size(), 3u);
  EXPECT_EQ(refused[1], std::to_string(platform::kPhoneBadRequest));
}

}  // namespace
}  // namespace zorvex::phone
