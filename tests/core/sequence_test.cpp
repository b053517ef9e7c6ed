// The dialing sequence: encoding limits, decoding that stops at corruption, the editor's texts
// and the steps its commands build.
#include "core/sequence.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/base/text.h"

namespace zorvex {
namespace {

using Bytes = std::vector<uint8_t>;

std::vector<SequenceStep> Repeat(size_t n, StepKind kind) {
  return std::vector<SequenceStep>(n, MakeStep(kind));
}

Bytes BytesOf(const DialingSequence& seq) { return Bytes(seq.view().begin(), seq.view().end()); }

struct EncodeCase {
  const char* name;
  std::vector<SequenceStep> steps;
  EncodeResult result;
  size_t length;  // when Ok
};

// Each plain step takes two bytes (kind, then argument), and a digits step takes two plus one per
// character, so a whole list must total 127 bytes or fewer: 63 waits give 126, 64 give 128, and 62
// pins (124) plus a one-digit step (3) give 127.
TEST(SequenceEncode, StopsBeforeTheLengthReaches128) {
  auto withDigits = [](size_t plain, std::u16string_view digits) {
    auto steps = Repeat(plain, StepKind::Pin);
    steps.push_back(MakeDigitsStep(digits));
    return steps;
  };
  // This Digits step is built directly rather than through MakeDigitsStep, so it is not cut to 15
  // characters; the test expects its 126 characters plus two header bytes, 128, to be refused.
  const EncodeCase cases[] = {
      {"empty list saves length 0", {}, EncodeResult::Ok, 0},
      {"63 two-byte steps fit", Repeat(63, StepKind::Wait), EncodeResult::Ok, 126},
      {"a 64th does not", Repeat(64, StepKind::AccessNumber), EncodeResult::TooMany, 0},
      {"62 steps and one digit fill 127", withDigits(62, u"7"), EncodeResult::Ok, 127},
      {"62 steps and two digits reach 128", withDigits(62, u"77"), EncodeResult::TooMany, 0},
      {"digits long enough to reach 128 alone",
       {SequenceStep{StepKind::Digits, 0, std::string(126, '1')}},
       EncodeResult::TooMany,
       0},
      {"empty digits", {MakeDigitsStep(u"")}, EncodeResult::Ok, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DialingSequence seq;
    seq.bytes[0] = 0xEE;  // shows that a refused list leaves the target untouched
    seq.length = 1;
    EXPECT_EQ(EncodeSequence(c.steps, &seq), c.result);
    if (c.result == EncodeResult::Ok) {
      EXPECT_EQ(seq.length, c.length);
      // Decoding what was just encoded must give back exactly the same steps, including an empty
      // list and an empty digits step.
      EXPECT_EQ(DecodeSequence(seq.view()).steps, c.steps);
    } else {
      EXPECT_EQ(seq.length, 1);
      EXPECT_EQ(seq.bytes[0], 0xEE);
    }
  }
}

TEST(SequenceEncode, WritesStepsInOrderAndKeepsArguments) {
  std::vector<SequenceStep> steps = {MakeStep(StepKind::AccessNumber),
                                     MakeWaitStep(0),
                                     MakeStep(StepKind::AccountNumber),
                                     MakeWaitStep(6),
                                     MakeDigitsStep(u"12#"),
                                     SequenceStep{StepKind::Destination, 9, {}}};
  DialingSequence seq;
  ASSERT_EQ(EncodeSequence(steps, &seq), EncodeResult::Ok);
  // Kinds read 1 access, 2 account, 3 PIN, 4 destination, 5 wait, 6 digits; MakeWaitStep(6) stores
  // 3 because waits are kept in half seconds, and the digits step stores its count 3 followed by
  // the characters.
  EXPECT_EQ(BytesOf(seq), (Bytes{1, 0, 5, 0, 2, 0, 5, 3, 6, 3, '1', '2', '#', 4, 9}));
  // The unused rest of the buffer stays zero.
  for (size_t i = seq.length; i < seq.bytes.size(); ++i) ASSERT_EQ(seq.bytes[i], 0) << i;

  // Read back and saved again, the bytes are the same: the Destination keeps its argument 9.
  DialingSequence again;
  // Re-encoding the decoded steps must give identical bytes, so the decoder also keeps the
  // arguments of steps that are not waits.
  ASSERT_EQ(EncodeSequence(DecodeSequence(seq.view()).steps, &again), EncodeResult::Ok);
  EXPECT_EQ(BytesOf(again), BytesOf(seq));
}

struct DecodeCase {
  const char* name;
  Bytes bytes;
  std::vector<std::u16string> texts;  // of the steps listed
  bool corrupt;
};

// A wait argument is listed doubled (5 as 10, 127 as 254). Kinds 0 or 7, a digit count above 15,
// or a count that runs past the buffer mark the sequence corrupt, and decoding keeps only the
// steps read before that point.
TEST(SequenceDecode, ListsStepsAndStopsAtCorruption) {
  const DecodeCase cases[] = {
      {"the four plain steps",
       {1, 0, 2, 0, 3, 0, 4, 0},
       {u"Dial the access number", u"Dial the account number", u"Dial PIN",
        u"Dial the destination number"},
       false},
      {"waits list argument x 2",
       {5, 0, 5, 5, 5, 127},
       {u"Wait for dial tone", u"Wait for 10 seconds", u"Wait for 254 seconds"},
       false},
      {"digits", {6, 4, '1', '2', '3', '#', 6, 0}, {u"Dial 123#", u"Dial "}, false},
      {"undefined kind keeps the steps before",
       {1, 0, 7, 0, 2, 0},
       {u"Dial the access number"},
       true},
      {"kind 0 at the start", {0, 0, 1, 0}, {}, true},
      {"digits above 15",
       {3,   0,   6,   16,  '1', '1', '1', '1', '1', '1',
        '1', '1', '1', '1', '1', '1', '1', '1', '1', '1'},
       {u"Dial PIN"},
       true},
      {"digits past the length", {2, 0, 6, 3, '1', '2'}, {u"Dial the account number"}, true},
      {"a lone last byte reads with argument 0",
       {3, 0, 5},
       {u"Dial PIN", u"Wait for dial tone"},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DecodedSequence decoded = DecodeSequence(c.bytes);
    std::vector<std::u16string> texts;
    for (const auto& step : decoded.steps) texts.push_back(StepText(step));
    EXPECT_EQ(texts, c.texts);
    EXPECT_EQ(decoded.corrupt, c.corrupt);
  }
}

TEST(SequenceSteps, EditorCommandsBuildSteps) {
  struct WaitCase {
    unsigned seconds;
    uint8_t argument;
    std::u16string listedAgain;
  };
  // Each argument is half the seconds, rounded down and kept to one byte: 600 / 2 = 300, 300 - 256
  // = 44, which is listed again as 88 seconds.
  const WaitCase waits[] = {
      {0, 0, u"Wait for dial tone"},       {2, 1, u"Wait for 2 seconds"},
      {10, 5, u"Wait for 10 seconds"},     {158, 79, u"Wait for 158 seconds"},
      {254, 127, u"Wait for 254 seconds"}, {5, 2, u"Wait for 4 seconds"},  // halved, rounded down
      {600, 44, u"Wait for 88 seconds"},                                   // kept to 8 bits
  };
  for (const auto& w : waits) {
    SCOPED_TRACE(w.seconds);
    SequenceStep step = MakeWaitStep(w.seconds);
    EXPECT_EQ(step.kind, StepKind::Wait);
    EXPECT_EQ(step.argument, w.argument);
    EXPECT_EQ(StepText(step), w.listedAgain);
  }
  // A wait just chosen is listed with the seconds as chosen.
  EXPECT_EQ(WaitText(10), u"Wait for 10 seconds");
  EXPECT_EQ(WaitText(0), u"Wait for dial tone");

  EXPECT_EQ(MakeStep(StepKind::Destination), (SequenceStep{StepKind::Destination, 0, {}}));

  // Twenty characters give a step with the first 15; the text goes to the ANSI code page.
  SequenceStep digits = MakeDigitsStep(u"12345678901234567890");
  EXPECT_EQ(digits.argument, 15);
  EXPECT_EQ(digits.digits, "123456789012345");
  SequenceStep accented = MakeDigitsStep(u"1\u010D\u4E2D");  // c-caron is in the code page
  // A character that is not in the code page becomes '?'. Converting back in StepText then
  // restores the c-caron from 0xE8, but the '?' stays as it is.
  EXPECT_EQ(accented.digits, "1\xE8?");
  EXPECT_EQ(StepText(accented), u"Dial 1\u010D?");
}

}  // namespace
}  // namespace zorvex
