// Classification of a dialed number and composition of the calling-card dial string.
//
// Classification finds the country a number goes to (the longest dialing code of the country
// table that begins the digits after the international prefix); the service uses it to decide
// whether to take a call over, the call-time dialog to preselect the kind of call.
// Composition walks the card's dialing sequence and builds the one string the phone dials.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/call_kind.h"
#include "core/dial_values.h"
#include "core/table_file.h"
#include "platform/registry.h"
#include "platform/secrets.h"

namespace zorvex {

// --- Classification -----------------------------------------------------------------------

// True when the number begins with "+", "00" or "01".
bool HasInternationalPrefix(std::u16string_view number);
// The number after "+", or after the two characters "00" / "01" (a number written with 011
// keeps that prefix's third character, "1"); otherwise the number unchanged.
std::u16string_view StripInternationalPrefix(std::u16string_view number);

// The first digits of a number, read once, against which a table's dialing codes are matched
// without writing each code out as text.
class DialingCodeMatcher {
 public:
  static constexpr size_t kMaxCodeDigits = 5;  // dialing codes are 16-bit

  explicit DialingCodeMatcher(std::u16string_view digits);
  // The length of code's decimal text (no leading zeros) when that text equals the first
  // characters of the digits; 0 when it does not.
  size_t MatchLength(uint32_t code) const;

 private:
  // prefix_[n - 1]: the value of the first n digits; a value no code has where there are fewer.
  static constexpr uint32_t kNoPrefix = UINT32_MAX;
  uint32_t prefix_[kMaxCodeDigits] = {kNoPrefix, kNoPrefix, kNoPrefix, kNoPrefix, kNoPrefix};
};

// The dialing code of the table that is the longest prefix of digits, or 0. Of two matches of
// equal length the earlier row wins. Works on any table whose records carry `dialingCode`
// (the full country records and the service's reduced ones).
template <typename Table>
uint32_t LongestDialingCodePrefix(const Table& countries, std::u16string_view digits) {
  DialingCodeMatcher matcher(digits);
  uint32_t best = 0;
  size_t bestLength = 0;
  for (const auto& record : countries) {
    size_t length = matcher.MatchLength(record->dialingCode);
    if (length > bestLength) {
      bestLength = length;
      best = record->dialingCode;
    }
  }
  return best;
}

// What a caller does when the country table cannot be loaded: the call-time dialog returns the
// default code, the service matches against whatever was loaded (usually nothing, so 0).
enum class TableErrorRule { ReturnDefault, MatchLoaded };

// The country dialing code of a dialed number. A number without international prefix is the
// default's, and the table is not touched. Otherwise loadCountries is called (it loads the
// table when empty and may throw CTableException) and the digits after the prefix are matched.
template <typename Record>
uint32_t ClassifyDestination(std::u16string_view number, uint32_t defaultCode,
                             const RecordTable<Record>& countries,
                             const std::function<void()>& loadCountries, TableErrorRule onError) {
  if (!HasInternationalPrefix(number)) return defaultCode;
  try {
    loadCountries();
  } catch (const CTableException&) {
    if (onError == TableErrorRule::ReturnDefault) return defaultCode;
  }
  return LongestDialingCodePrefix(countries, StripInternationalPrefix(number));
}

// --- The kind of call -----------------------------------------------------------------------

enum class CallLabel { International, Local, Home };

struct CallKindChoice {
  CallKind kind;
  CallLabel label;
  std::u16string_view text;  // "International call", "Local call", "Home call"
};

// home: the home country's dialing code; location: the current location's; dest: the
// destination's classification. A call to the home country is Local: "Local call" at home,
// "Home call" while travelling; any other destination is International.
CallKindChoice ChooseCallKind(uint32_t home, uint32_t location, uint32_t dest);

// --- Composition ----------------------------------------------------------------------------

inline constexpr size_t kMaxDialChars = 79;  // a dial string of 80 or more fails

struct ComposedDial {
  std::u16string text;
  bool noSequence = false;  // the card has no sequence for this kind: text is the access text
};

// Builds the dial string from the gathered values (null: data-files mode without a selected
// profile, which fails). With an empty sequence the result is accessText, the access number as
// the user left it in the dialog, cut to 79 characters (the keypad dialog passes an empty text
// for an entry of 80 characters or more). nullopt on failure: no kind, an undefined step, a
// wait of 80 or more, digits running past the length or above 79, any part or the whole
// reaching 80 characters.
std::optional<ComposedDial> ComposeDialString(CallKind kind, std::u16string_view destination,
                                              const DialValues* values,
                                              std::u16string_view accessText);

// Keeps only "0"-"9", "A"-"D", "*", "#", "+", ",", "!", "W", "@", "$", "?", "P", "T", in order.
void FilterDialString(std::u16string& text);

// The published defaults (Strict reads, as the call-time dialog reads them): "AccountNumber"
// and "PIN" (unprotected; empty when missing or when it cannot be opened), then "AccessNumber",
// "Sequence" and "Length" of the kind's key. A missing key, a missing "Length" or a "Length"
// above 127 gives an empty sequence; a missing "Sequence" reads as zero bytes.
DialValues GatherFromDefaults(platform::Registry& registry, platform::Secrets& secrets,
                              CallKind kind);

// --- "UseNumber": what the phone's menu command sends into a call placed without sequence ---

inline constexpr size_t kMaxUseNumberChars = 79;

// The destination after its international prefix, then the account number and the PIN (both
// empty with the published defaults). nullopt when longer than 79 characters: a cut value would
// send wrong digits into the call, so none is offered.
std::optional<std::u16string> BuildUseNumber(std::u16string_view destination,
                                             std::u16string_view accountNumber,
                                             std::u16string_view pin);

enum class UseNumberResult {
  Written,       // protected and written to the settings key
  TooLong,       // not written (BuildUseNumber gave nothing)
  NotProtected,  // Protect failed, or its form would not read back: not written
  WriteFailed,   // the registry refused the write
};

// Writes "UseNumber" in protected form to the settings key (created when missing). When it is
// not written, a value left from an earlier call is deleted, so that the menu command never
// sends another call's digits.
UseNumberResult StoreUseNumber(platform::Registry& registry, platform::Secrets& secrets,
                               std::u16string_view destination, std::u16string_view accountNumber,
                               std::u16string_view pin);

}  // namespace zorvex
