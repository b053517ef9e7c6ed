/*
 * Converts dialing sequences between their stored bytes and lists of steps, and builds the steps
 * and texts the editor shows. ReadStep parses one step at a position. DecodeSequence calls it from
 * offset 0 until the bytes run out or a step is bad. EncodeSequence packs steps back into a
 * 128-byte buffer.
 */
#include "core/sequence.h"

#include <algorithm>
#include <string>

#include "platform/base/text.h"

namespace zorvex {

DialingSequence DialingSequence::FromBytes(std::span<const uint8_t> data) {
  DialingSequence seq;
  // Longer input is cut to 127 bytes and the rest of the buffer stays zero, so length never
  // exceeds 127.
  size_t n = std::min(data.size(), kMaxSequenceBytes);
  std::copy_n(data.begin(), n, seq.bytes.begin());
  seq.length = static_cast<uint16_t>(n);
  return seq;
}

StepRead ReadStep(std::span<const uint8_t> bytes, size_t pos, SequenceStep* step, size_t* next) {
  uint8_t kind = bytes[pos];
  uint8_t argument = pos + 1 < bytes.size() ? bytes[pos + 1] : 0;
  if (kind < 1 || kind > 6) return StepRead::BadKind;
  step->kind = static_cast<StepKind>(kind);
  step->argument = argument;
  step->digits.clear();
  // Two header bytes, plus argument bytes for a Digits step only: kind 6 with argument 3 at pos 0
  // gives end 5.
  size_t end = pos + 2;
  if (step->kind == StepKind::Digits) {
    end += argument;
    if (end > bytes.size()) return StepRead::DigitsPastEnd;
    step->digits.assign(reinterpret_cast<const char*>(bytes.data()) + pos + 2, argument);
  }
  *next = end;
  return StepRead::Ok;
}

EncodeResult EncodeSequence(std::span<const SequenceStep> steps, DialingSequence* out) {
  DialingSequence seq;
  size_t length = 0;
  for (const auto& step : steps) {
    size_t digits = step.kind == StepKind::Digits ? step.digits.size() : 0;
    // The >= keeps length at most 127. At length 120 a five-digit step reaches 127 and fits; any
    // further step needs at least 129 and returns TooMany before *out is written.
    if (length + digits + 2 >= kSequenceBufferBytes) return EncodeResult::TooMany;
    seq.bytes[length] = static_cast<uint8_t>(step.kind);
    // A Digits step's argument is its digit count; the two never disagree in the bytes.
    seq.bytes[length + 1] =
        step.kind == StepKind::Digits ? static_cast<uint8_t>(digits) : step.argument;
    std::copy(step.digits.begin(), step.digits.begin() + digits, seq.bytes.begin() + length + 2);
    length += 2 + digits;
  }
  seq.length = static_cast<uint16_t>(length);
  *out = seq;
  return EncodeResult::Ok;
}

DecodedSequence DecodeSequence(std::span<const uint8_t> bytes) {
  DecodedSequence out;
  size_t pos = 0;
  while (pos < bytes.size()) {
    SequenceStep step;
    size_t next = 0;
    if (ReadStep(bytes, pos, &step, &next) != StepRead::Ok ||
        (step.kind == StepKind::Digits && step.argument > kMaxEditorDigits)) {
      out.corrupt = true;
      break;
    }
    out.steps.push_back(std::move(step));
    pos = next;
  }
  return out;
}

std::u16string WaitText(unsigned seconds) {
  if (seconds == 0) return u"Wait for dial tone";
  return u"Wait for " + platform::Utf8ToUtf16(std::to_string(seconds)) + u" seconds";
}

std::u16string StepText(const SequenceStep& step) {
  switch (step.kind) {
    case StepKind::AccessNumber:
      return u"Dial the access number";
    case StepKind::AccountNumber:
      return u"Dial the account number";
    case StepKind::Pin:
      return u"Dial PIN";
    case StepKind::Destination:
      return u"Dial the destination number";
    case StepKind::Wait:
      // Argument 5 lists as 10 seconds; argument 0 gives 0 and so the dial-tone text.
      return WaitText(step.argument * 2u);
    case StepKind::Digits:
      return u"Dial " + platform::AnsiToUtf16(step.digits);
  }
  return {};
}

SequenceStep MakeStep(StepKind kind) { return SequenceStep{kind, 0, {}}; }

SequenceStep MakeWaitStep(unsigned seconds) {
  // 10 seconds gives argument 5; an odd 7 gives 3, losing a second.
  return SequenceStep{StepKind::Wait, static_cast<uint8_t>((seconds / 2) & 0xFF), {}};
}

WaitCheck CheckWaitSeconds(unsigned seconds) {
  // TooLong is tested first, so 255 reports TooLong rather than Odd; 160 passes the first two
  // tests and is NotDialable.
  if (seconds > kMaxEditorWaitSeconds) return WaitCheck::TooLong;
  if (seconds % 2 != 0) return WaitCheck::Odd;
  if (seconds > kMaxDialableWaitSeconds) return WaitCheck::NotDialable;
  return WaitCheck::Ok;
}

SequenceStep MakeDigitsStep(std::u16string_view text) {
  std::string digits = platform::Utf16ToAnsi(text.substr(0, kMaxEditorDigits));
  return SequenceStep{StepKind::Digits, static_cast<uint8_t>(digits.size()), std::move(digits)};
}

}  // namespace zorvex
