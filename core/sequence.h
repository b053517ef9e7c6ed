// The dialing sequence: a card provider's dialing order as a short byte string.
//
// Steps follow each other without separator or terminator: kind, argument and, for a Digits
// step, exactly argument bytes of 8-bit text (ANSI code page). The settings editor, the
// composer and the tools all read and write sequences through this file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zorvex {

enum class StepKind : uint8_t {
  AccessNumber = 1,
  AccountNumber = 2,
  Pin = 3,
  Destination = 4,  // its argument carries no meaning and is kept as found
  Wait = 5,         // argument 0: wait for the dial tone; n: n x 2 seconds
  Digits = 6,       // argument: number of digit bytes that follow
};

inline constexpr size_t kSequenceBufferBytes = 128;  // stored form: registry, card settings
inline constexpr size_t kMaxSequenceBytes = 127;
inline constexpr size_t kMaxEditorDigits = 15;  // the digits dialog and the editor's reader
// The longest wait composition dials: 79 "," (158 seconds); an argument of 80 or more fails.
inline constexpr uint8_t kMaxDialableWaitArgument = 79;
inline constexpr unsigned kMaxDialableWaitSeconds = kMaxDialableWaitArgument * 2u;
// The wait dialog's spinner: 2 to 254 seconds in steps of 2 (0 is the dial tone).
inline constexpr unsigned kMaxEditorWaitSeconds = 254;

struct SequenceStep {
  StepKind kind = StepKind::AccessNumber;
  uint8_t argument = 0;
  std::string digits;  // Digits only: the ANSI bytes, argument of them

  bool operator==(const SequenceStep&) const = default;
};

// A sequence as stored: 128 bytes of which the first `length` carry meaning. Length 0 means
// that no sequence is configured.
struct DialingSequence {
  std::array<uint8_t, kSequenceBufferBytes> bytes{};
  uint16_t length = 0;

  std::span<const uint8_t> view() const { return {bytes.data(), length}; }
  // The first 127 bytes at most; the rest of the buffer is zero.
  static DialingSequence FromBytes(std::span<const uint8_t> data);
};

// One step as it stands at a position of the byte string. The argument byte of a step that
// starts on the last meaningful byte lies beyond the length; it reads as 0, as in a buffer
// whose unused bytes are zero. REQUIRES: pos < bytes.size().
enum class StepRead {
  Ok,
  BadKind,        // not a code 1 to 6
  DigitsPastEnd,  // a Digits step whose bytes would run past the length
};
StepRead ReadStep(std::span<const uint8_t> bytes, size_t pos, SequenceStep* step, size_t* next);

// Encoding, as the editor saves. Appending stops before a step that would make the length
// reach 128 bytes: the result is then TooMany and *out is left untouched.
enum class EncodeResult { Ok, TooMany };
EncodeResult EncodeSequence(std::span<const SequenceStep> steps, DialingSequence* out);

// Decoding, as the editor lists: stops at an undefined kind, at a Digits step longer than 15
// bytes or one running past the length; the steps before it are kept and corrupt is set.
struct DecodedSequence {
  std::vector<SequenceStep> steps;
  bool corrupt = false;
};
DecodedSequence DecodeSequence(std::span<const uint8_t> bytes);

// The editor's text for a step: "Dial PIN", "Wait for 10 seconds", "Dial 123#". A stored wait
// argument n is listed as n x 2 seconds.
std::u16string StepText(const SequenceStep& step);
// The text of a wait the user has just chosen, with the seconds as chosen.
std::u16string WaitText(unsigned seconds);

// Steps built by the editor's commands.
SequenceStep MakeStep(StepKind kind);  // the steps without input: argument 0
// 0 seconds: wait for the dial tone; otherwise argument seconds / 2, kept to 8 bits.
SequenceStep MakeWaitStep(unsigned seconds);

// Whether a wait of so many seconds is held exactly by a step and can be dialed: 0 (dial
// tone) or an even 2 to 158. An odd wait would lose a second; 160 to 254 can be stored, but
// composition refuses them; anything above 254 is more than the editor offers.
enum class WaitCheck { Ok, Odd, NotDialable, TooLong };
WaitCheck CheckWaitSeconds(unsigned seconds);
// At most the first 15 characters, converted to the ANSI code page.
SequenceStep MakeDigitsStep(std::u16string_view text);

// Messages of the editor (caption: the product title).
inline constexpr std::u16string_view kTooManyCardSettings = u"Too many card settings !";
inline constexpr std::u16string_view kDataCorrupted = u"Data corrupted";

}  // namespace zorvex
