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
#include "core/dialing_codes.h"
#include "core/table_file.h"
#include "platform/registry/registry.h"
#include "platform/secrets/secrets.h"

namespace zorvex {

// --- Classification -----------------------------------------------------------------------

// The international prefix in force at a home dialing code: "+" and "00" everywhere, and
// "011" (all three characters) only where the home code is 1, the North American prefix.
// Elsewhere a number beginning "01" is a national number (UK 0121..., French 01...).
// The length of the number's international prefix; 0 when it has none.
size_t InternationalPrefixLength(std::u16string_view number, uint32_t homeCode);
bool HasInternationalPrefix(std::u16string_view number, uint32_t homeCode);
// The number after its international prefix; otherwise the number unchanged.
std::u16string_view StripInternationalPrefix(std::u16string_view number, uint32_t homeCode);

// The longest code of the set whose decimal text (no leading zeros) begins digits, or 0 when
// none does: one look-up per possible code length, at most five.
uint32_t LongestDialingCodePrefix(const DialingCodeSet& codes, std::u16string_view digits);

// Where a dialed number goes, or why that cannot be known.
struct Destination {
  uint32_t code = 0;  // the country's dialing code; 0 when no code of the table begins it
  // Set when the number carries an international prefix and the country table could not be
  // read whole: the number's country is unknown. Such a call is never taken for a domestic
  // one (it would leave the card unused, or dial an international call as a local one).
  std::optional<CTableException> tableError;
  bool known() const { return !tableError.has_value(); }
};

// The destination of a dialed number. defaultCode is the home country's code in force: a
// number without international prefix (by the rule above, at that home) is the default's, and
// the table is not touched. Otherwise loadCountries is called (it loads the table when needed
// and throws CTableException when the table is not whole) and the digits after the prefix are
// matched against the table's dialing codes.
template <typename Record>
Destination ClassifyDialedNumber(std::u16string_view number, uint32_t defaultCode,
                                 const RecordTable<Record>& countries,
                                 const std::function<void()>& loadCountries) {
  if (!HasInternationalPrefix(number, defaultCode)) return {defaultCode, std::nullopt};
  try {
    loadCountries();
  } catch (const CTableException& e) {
    return {0, e};
  }
  return {LongestDialingCodePrefix(countries.dialingCodes(),
                                   StripInternationalPrefix(number, defaultCode)),
          std::nullopt};
}

// What ClassifyDestination answers when the country table cannot be loaded: the default code
// (zorvex-data reports the error itself), or a match against whatever was loaded.
enum class TableErrorRule { ReturnDefault, MatchLoaded };

// ClassifyDialedNumber as one code, for callers that handle a table error themselves.
template <typename Record>
uint32_t ClassifyDestination(std::u16string_view number, uint32_t defaultCode,
                             const RecordTable<Record>& countries,
                             const std::function<void()>& loadCountries, TableErrorRule onError) {
  Destination d = ClassifyDialedNumber(number, defaultCode, countries, loadCountries);
  if (d.known()) return d.code;
  if (onError == TableErrorRule::ReturnDefault) return defaultCode;
  return LongestDialingCodePrefix(countries.dialingCodes(),
                                  StripInternationalPrefix(number, defaultCode));
}

// --- The kind of call -----------------------------------------------------------------------

// home: the home country's dialing code; location: the current location's; dest: the
// destination's classification. A call to the home country is Local: "Local call" at home,
// "Home call" while travelling; any other destination is International.
CallKindChoice ChooseCallKind(uint32_t home, uint32_t location, uint32_t dest);
// The same for a destination whose country may be unknown (nullopt): such a call is
// International, never taken for a domestic one (that would dial it unchanged, or as a local
// call, without the card). What the call-time dialog asks.
CallKindChoice ChooseCallKind(uint32_t home, uint32_t location, std::optional<uint32_t> dest);
CallKindChoice ChooseCallKind(uint32_t home, uint32_t location, const Destination& dest);

// --- Composition ----------------------------------------------------------------------------

inline constexpr size_t kMaxDialChars = 79;  // a dial string of 80 or more fails

struct ComposedDial {
  std::u16string text;
  bool noSequence = false;  // the card has no sequence for this kind: text is the access text
};

// Builds the dial string from the gathered values (null: data-files mode without a selected
// profile, which fails). With an empty sequence the result is the dialable part of accessText
// (the access number as the user left it in the dialog, its comment cut off), at most 79
// characters (the keypad dialog passes an empty text for an entry of 80 characters or more).
// The destination goes in after its international prefix at values->homeCode. nullopt on
// failure: no kind, a PIN that cannot be opened, an undefined step, a wait of 80 or more,
// digits running past the length or above 79, any part or the whole reaching 80 characters.
std::optional<ComposedDial> ComposeDialString(CallKind kind, std::u16string_view destination,
                                              const DialValues* values,
                                              std::u16string_view accessText);

// Keeps only "0"-"9", "A"-"D", "*", "#", "+", ",", "!", "W", "@", "$", "?", "P", "T", in order.
void FilterDialString(std::u16string& text);

// The published defaults (Strict reads, as the call-time dialog reads them): "AccountNumber",
// "PIN" (unprotected; empty when missing, pinUnreadable when it cannot be opened) and
// "HomeCountryCode" (0 when missing), then "AccessNumber",
// "Sequence" and "Length" of the kind's key. A missing key, a missing "Length" or a "Length"
// above 127 gives an empty sequence; a missing "Sequence" reads as zero bytes. All are read at
// one moment, so they are those of one published card.
DialValues GatherFromDefaults(platform::Registry& registry, platform::Secrets& secrets,
                              CallKind kind);

// --- "UseNumber": what the phone's menu command sends into a call placed without sequence ---

inline constexpr size_t kMaxUseNumberChars = 79;

// The destination after its international prefix at homeCode, then the account number and the
// PIN (both empty with the published defaults). nullopt when longer than 79 characters: a cut
// value would send wrong digits into the call, so none is offered.
std::optional<std::u16string> BuildUseNumber(std::u16string_view destination, uint32_t homeCode,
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
                               std::u16string_view destination, uint32_t homeCode,
                               std::u16string_view accountNumber, std::u16string_view pin);

}  // namespace zorvex
