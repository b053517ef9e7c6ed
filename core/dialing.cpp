#include "core/dialing.h"

#include <algorithm>

#include "core/records.h"
#include "core/registry_schema.h"
#include "core/sequence.h"
#include "platform/base/text.h"

namespace zorvex {

namespace {

constexpr uint32_t kNorthAmericanCode = 1;

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

}  // namespace

size_t InternationalPrefixLength(std::u16string_view number, uint32_t homeCode) {
  if (number.starts_with(u'+')) return 1;
  if (number.starts_with(u"00")) return 2;
  if (homeCode == kNorthAmericanCode && number.starts_with(u"011")) return 3;
  return 0;
}

bool HasInternationalPrefix(std::u16string_view number, uint32_t homeCode) {
  return InternationalPrefixLength(number, homeCode) != 0;
}

std::u16string_view StripInternationalPrefix(std::u16string_view number, uint32_t homeCode) {
  return number.substr(InternationalPrefixLength(number, homeCode));
}

uint32_t LongestDialingCodePrefix(const DialingCodeSet& codes, std::u16string_view digits) {
  // A code's text has no leading zero: after a leading "0" nothing but the code 0 can match,
  // and that answers 0 like no match at all.
  if (digits.empty() || digits[0] == u'0') return 0;
  uint32_t prefix[DialingCodeSet::kMaxCodeDigits];
  size_t count = 0;
  uint32_t value = 0;
  while (count < DialingCodeSet::kMaxCodeDigits && count < digits.size() &&
         IsDigit(digits[count])) {
    value = value * 10 + (digits[count] - u'0');
    prefix[count++] = value;
  }
  // Two matching codes always differ in length, so the longest is the answer.
  while (count > 0) {
    if (codes.Contains(prefix[--count])) return prefix[count];
  }
  return 0;
}

std::u16string_view CallLabelText(CallLabel label) {
  switch (label) {
    case CallLabel::Local:
      return u"Local call";
    case CallLabel::Home:
      return u"Home call";
    case CallLabel::International:
      break;
  }
  return u"International call";
}

CallLabel DomesticLabel(uint32_t home, uint32_t location) {
  return location == home ? CallLabel::Local : CallLabel::Home;
}

CallKindChoice ChooseCallKind(uint32_t home, uint32_t location, uint32_t dest) {
  CallLabel label = dest == home ? DomesticLabel(home, location) : CallLabel::International;
  CallKind kind = label == CallLabel::International ? CallKind::International : CallKind::Local;
  return {kind, label, CallLabelText(label)};
}

CallKindChoice ChooseCallKind(uint32_t home, uint32_t location, std::optional<uint32_t> dest) {
  if (!dest) {
    return {CallKind::International, CallLabel::International,
            CallLabelText(CallLabel::International)};
  }
  return ChooseCallKind(home, location, *dest);
}

CallKindChoice ChooseCallKind(uint32_t home, uint32_t location, const Destination& dest) {
  return ChooseCallKind(home, location,
                        dest.known() ? std::optional<uint32_t>(dest.code) : std::nullopt);
}

std::optional<ComposedDial> ComposeDialString(CallKind kind, std::u16string_view destination,
                                              const DialValues* values,
                                              std::u16string_view accessText) {
  if (kind != CallKind::International && kind != CallKind::Local) return std::nullopt;
  // Without its PIN the card call would fail at the provider; never dial it short.
  if (values == nullptr || values->pinUnreadable) return std::nullopt;

  ComposedDial dial;
  if (values->sequence.empty()) {
    dial.text = AccessNumberDialablePart(accessText).substr(0, kMaxDialChars);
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
        part = AccessNumberDialablePart(values->accessNumber);
        break;
      case StepKind::AccountNumber:
        part = values->accountNumber;
        break;
      case StepKind::Pin:
        part = values->pin;
        break;
      case StepKind::Destination:
        part = StripInternationalPrefix(destination, values->homeCode);
        break;
      case StepKind::Wait:
        if (step.argument > kMaxDialableWaitArgument) return std::nullopt;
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
  using schema::ReadOf;
  using schema::ValueOf;
  DialValues values;
  // Every value from one moment: a publish in between would pair one card's account number
  // and PIN with another card's access number.
  const bool withKind = kind == CallKind::International || kind == CallKind::Local;
  const schema::KeyDef* kindKey = &schema::CallKindKeyOf(kind == CallKind::Local ? 1 : 0);
  std::vector<platform::RegRead> reads = {ReadOf(schema::kAccountNumber), ReadOf(schema::kPin),
                                          ReadOf(schema::kHomeCountryCode)};
  if (withKind) {
    reads.push_back(ReadOf(schema::kAccessNumber, kindKey));
    reads.push_back(ReadOf(schema::kLength, kindKey));
    reads.push_back(ReadOf(schema::kSequence, kindKey));
  }
  registry.QueryValues(reads);

  values.accountNumber = ValueOf(reads[0], schema::kAccountNumber, TypeCheck::Strict).value_or(u"");
  if (auto stored = ValueOf(reads[1], schema::kPin, TypeCheck::Strict)) {
    auto pin = secrets.Unprotect(*stored);
    // A PIN wider than its field reads as missing, as a plain value would.
    if (!pin) {
      values.pinUnreadable = true;
    } else if (pin->size() <= schema::kPin.maxChars) {
      values.pin = std::move(*pin);
    }
  }
  values.homeCode = ValueOf(reads[2], schema::kHomeCountryCode, TypeCheck::Strict).value_or(0);
  if (!withKind) return values;

  values.accessNumber = ValueOf(reads[3], schema::kAccessNumber, TypeCheck::Strict).value_or(u"");
  auto length = ValueOf(reads[4], schema::kLength, TypeCheck::Strict);
  if (!length || *length == 0 || *length > kMaxSequenceBytes) return values;
  auto stored =
      ValueOf(reads[5], schema::kSequence, TypeCheck::Strict).value_or(std::vector<uint8_t>{});
  // Bytes the stored value does not cover read as zero, as in the reader's cleared buffer.
  stored.resize(kSequenceBufferBytes, 0);
  values.sequence.assign(stored.begin(), stored.begin() + *length);
  return values;
}

std::optional<std::u16string> BuildUseNumber(std::u16string_view destination, uint32_t homeCode,
                                             std::u16string_view accountNumber,
                                             std::u16string_view pin) {
  std::u16string text(StripInternationalPrefix(destination, homeCode));
  text += accountNumber;
  text += pin;
  if (text.size() > kMaxUseNumberChars) return std::nullopt;
  return text;
}

UseNumberResult StoreUseNumber(platform::Registry& registry, platform::Secrets& secrets,
                               std::u16string_view destination, uint32_t homeCode,
                               std::u16string_view accountNumber, std::u16string_view pin) {
  auto text = BuildUseNumber(destination, homeCode, accountNumber, pin);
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
