// The records of the reference tables: one type per table file, fields as the tables hold them.
//
//   country.dat        id;name;dialing code            -> CountryRecord
//   providers.dat      operator code;dialing code;[country id] -> NetworkProviderRecord
//   manufacturers.dat  id;stem;display name            -> CardProviderRecord
//   <stem>.dat         dialing code;number; (comment)  -> AccessNumberRecord
//
// Parsers take one line of a loaded TableFile (without its line end) and fill one record, or
// throw CTableException(kTableDataCorrupted, u"") (the loader adds the path). Every field
// search stays inside its own line: a line that lacks a separator is rejected, it never
// borrows one from the next line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/text.h"

namespace zorvex {

inline constexpr std::u16string_view kCountryFile = u"country.dat";
inline constexpr std::u16string_view kNetworkProvidersFile = u"providers.dat";
inline constexpr std::u16string_view kCardProvidersFile = u"manufacturers.dat";

// A text field as the table holds it: at most N bytes of the ANSI code page, kept inside the
// record so that loading allocates nothing per field.
template <size_t N>
class FieldText {
 public:
  static constexpr size_t kMaxChars = N;

  // False, and the field unchanged, when text is wider than N.
  bool Assign(std::string_view text) {
    if (text.size() > N) return false;
    std::memcpy(chars_, text.data(), text.size());
    size_ = static_cast<uint8_t>(text.size());
    return true;
  }

  std::string_view view() const { return {chars_, size_}; }
  operator std::string_view() const { return view(); }
  std::string str() const { return std::string(view()); }
  // The text as shown on screen.
  std::u16string ToUtf16() const { return platform::AnsiToUtf16(view()); }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  friend bool operator==(const FieldText& a, std::string_view b) { return a.view() == b; }

 private:
  static_assert(N < 256);
  char chars_[N] = {};
  uint8_t size_ = 0;
};

// One line of country.dat. Several countries may share a dialing code; the id tells them
// apart (location lists, "CurrentLocation", a profile's home location).
struct CountryRecord {
  uint16_t id = 0;
  FieldText<31> name;
  uint16_t dialingCode = 0;  // read up to the first non-digit; the rest of the line is ignored
};

// One line of providers.dat: a mobile network (MCC followed by MNC, one decimal number), the
// dialing code of its country and, where the line names it, that country's id in country.dat.
// The id tells apart the countries that share a dialing code (23410 is the United Kingdom's,
// not Guernsey's); readers that take only "%d;%d;" ignore it.
struct NetworkProviderRecord {
  int32_t operatorCode = 0;
  int32_t countryCode = 0;
  uint16_t countryId = 0;  // 0: the line names no country
};

// One line of manufacturers.dat: a calling-card provider.
struct CardProviderRecord {
  uint16_t id = 0;
  FieldText<15> stem;         // access-number file without ".dat"; never a path
  FieldText<59> displayName;  // the rest of the line; may itself contain ";"
};

// One line of a card provider's access-number file.
struct AccessNumberRecord {
  uint16_t countryCode = 0;  // where this number is to be called
  FieldText<19> number;
  std::optional<std::string> comment;  // at most 63 bytes; shown as "number (comment)"
};

// The service keeps only the dialing code of each country.
struct CountryCodeRecord {
  uint16_t dialingCode = 0;
};

// --- Parsers -----------------------------------------------------------------------------
// ParseCountry, ParseNetworkProvider, ParseCardProvider, ParseAccessNumber and
// ParseCountryCode (the dialing code from behind the second ";"; fewer than two ";" is an
// error), and ParseRecord for each record kind: defined inline in core/record_parsers.h,
// which builds on this header.

// True when a card provider's stem may name a file in the installation directory: not empty,
// no "\", "/", ":", "..", or control character. ParseCardProvider rejects any other stem.
bool IsSafeFileStem(std::string_view stem);

}  // namespace zorvex
