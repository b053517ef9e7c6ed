#include "core/dialing.h"

#include <algorithm>

#include "core/registry_schema.h"
#include "core/sequence.h"
#include "platform/text.h"

namespace zorvex {

namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

}  // namespace

bool HasInternationalPrefix(std::u16string_view number) {
  if (number.empty()) return false;
  if (number[0] == u'+') return true;
  return number.size() >= 2 && number[0] == u'0' && (number[1] == u'0' || number[1] == u'1');
}

std::u16string_view StripInternationalPrefix(std::u16string_view number) {
  if (!HasInternationalPrefix(number)) return number;
  return number.substr(number[0] == u'+' ? 1 : 2);
}

DialingCodeMatcher::DialingCodeMatcher(std::u16string_view digits) {
  // A code's text has no leading zero, so after a leading "0" only the code 0 can match.
  size_t count = !digits.empty() && digits[0] == u'0' ? 1 : kMaxCodeDigits;
  uint32_t value = 0;
  for (size_t n = 0; n < count && n < digits.size() && IsDigit(digits[n]); ++n) {
    value = value * 10 + (digits[n] - u'0');
    prefix_[n] = value;
  }
}

size_t DialingCodeMatcher::MatchLength(uint32_t code) const {
  static_assert(kMaxCodeDigits == 5, "the test below names every prefix");
  // The prefixes of different lengths lie in disjoint ranges (n digits, no leading zero), so
  // the value alone tells the length. Most codes match none: test all five without branching.
  if (!((code == prefix_[0]) | (code == prefix_[1]) | (code == prefix_[2]) | (code == prefix_[3]) |
        (code == prefix_[4]))) {
    return 0;
  }
  size_t length = 1;
  while (prefix_[length - 1] != code) ++length;
  return length;
}

CallKindChoice ChooseCallKind(uint32_t home, uint32_t location, uint32_t dest) {
  if (dest != home)
    return {CallKind::International, CallLabel::International, u"International call"};
  if (location == home) return {CallKind::Local, CallLabel::Local, u"Local call"};
  return {CallKind::Local, CallLabel::Home, u"Home call"};
}

std::optional<ComposedDial> ComposeDialString(CallKind kind, std::u16string_view destination,
                                              const DialValues* values,
                                              std::u16string_view accessText) {
  if (kind != CallKind::International && kind != CallKind::Local) return std::nullopt;
  if (values == nullptr) return std::nullopt;

  ComposedDial dial;
  if (values->sequence.empty()) {
    dial.text = accessText.substr(0, kMaxDialChars);
    dial.noSequence = true;
    return dial;
  }

  std::span<const uint8_t> bytes(values->sequence);
  std::u16string part;
  size_t pos = 0;
  while (pos < bytes.size()) {
    SequenceStep step;
    size_t next = 0;
    if (ReadStep(bytes, pos, &step, &next) != StepRead::Ok) return std::nullopt;
    switch (step.kind) {
      case StepKind::AccessNumber:
        part = values->accessNumber;
        break;
      case StepKind::AccountNumber:
        part = values->accountNumber;
        break;
      case StepKind::Pin:
        part = values->pin;
        break;
      case StepKind::Destination:
        part = StripInternationalPrefix(destination);
        break;
      case StepKind::Wait:
        if (step.argument > kMaxDialChars) return std::nullopt;
        // Each "," stands for two seconds; "W" waits for the dial tone.
        part = step.argument == 0 ? std::u16string(u"W") : std::u16string(step.argument, u',');
        break;
      case StepKind::Digits:
        if (step.argument > kMaxDialChars) return std::nullopt;
        part = platform::AnsiToUtf16(step.digits);
        break;
    }
    if (part.size() > kMaxDialChars) return std::nullopt;
    if (dial.text.size() + part.size() > kMaxDialChars) return std::nullopt;
    dial.text += part;
    pos = next;
  }
  return dial;
}

void FilterDialString(std::u16string& text) {
  static constexpr std::u16string_view kDialable = u"0123456789ABCD*#+,!W@$?PT";
  std::erase_if(text, [](char16_t c) { return kDialable.find(c) == std::u16string_view::npos; });
}

DialValues GatherFromDefaults(platform::Registry& registry, platform::Secrets& secrets,
                              CallKind kind) {
  using platform::TypeCheck;
  DialValues values;
  values.accountNumber =
      schema::Read(registry, schema::kAccountNumber, TypeCheck::Strict).value_or(u"");
  if (auto stored = schema::Read(registry, schema::kPin, TypeCheck::Strict)) {
    auto pin = secrets.Unprotect(*stored);
    // A PIN wider than its field reads as missing, as a plain value would.
    if (pin && pin->size() <= schema::kPin.maxChars) values.pin = std::move(*pin);
  }
  if (kind != CallKind::International && kind != CallKind::Local) return values;

  auto key = schema::OpenKey(registry, schema::CallKindKeyOf(static_cast<int>(kind)));
  if (!key) return values;
  values.accessNumber = key->ReadString(schema::kAccessNumber.name, schema::kAccessNumber.readChars,
                                        TypeCheck::Strict)
                            .value_or(u"");
  auto length = key->ReadDword(schema::kLength.name, TypeCheck::Strict);
  if (!length || *length == 0 || *length > kMaxSequenceBytes) return values;
  auto stored = key->ReadBinary(schema::kSequence.name, schema::kSequence.size, TypeCheck::Strict)
                    .value_or(std::vector<uint8_t>{});
  // Bytes the stored value does not cover read as zero, as in the reader's cleared buffer.
  stored.resize(kSequenceBufferBytes, 0);
  values.sequence.assign(stored.begin(), stored.begin() + *length);
  return values;
}

std::optional<std::u16string> BuildUseNumber(std::u16string_view destination,
                                             std::u16string_view accountNumber,
                                             std::u16string_view pin) {
  std::u16string text(StripInternationalPrefix(destination));
  text += accountNumber;
  text += pin;
  if (text.size() > kMaxUseNumberChars) return std::nullopt;
  return text;
}

UseNumberResult StoreUseNumber(platform::Registry& registry, platform::Secrets& secrets,
                               std::u16string_view destination, std::u16string_view accountNumber,
                               std::u16string_view pin) {
  auto text = BuildUseNumber(destination, accountNumber, pin);
  std::optional<std::u16string> stored;
  if (text) stored = secrets.Protect(*text);
  if (!stored || stored->size() > schema::kUseNumber.readChars) {
    schema::Delete(registry, schema::kUseNumber);
    return text ? UseNumberResult::NotProtected : UseNumberResult::TooLong;
  }
  return schema::Write(registry, schema::kUseNumber, *stored) ? UseNumberResult::Written
                                                              : UseNumberResult::WriteFailed;
}

}  // namespace zorvex
