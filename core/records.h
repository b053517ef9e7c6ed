// The records of the reference tables and their parsers and lookups.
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
#include <vector>

#include "core/table_file.h"
#include "platform/base/text.h"
#include "platform/files/files.h"
#include "platform/registry/registry.h"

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
// error), and ParseRecord for each record kind: defined inline in core/record_parsers.h.

// True when a card provider's stem may name a file in the installation directory: not empty,
// no "\", "/", ":", "..", or control character. ParseCardProvider rejects any other stem.
bool IsSafeFileStem(std::string_view stem);
}  // namespace zorvex

#include "core/record_parsers.h"

namespace zorvex {

// --- Lookups (linear walks in file order) -------------------------------------------------
// Ids and codes are taken wide, so a registry value beyond 16 bits matches nothing.
const CountryRecord* FindCountry(const RecordTable<CountryRecord>& countries, uint32_t id);
// 0 when no country has the id.
uint16_t CountryDialingCode(const RecordTable<CountryRecord>& countries, uint32_t id);
// Every country with that dialing code, in file order.
std::vector<const CountryRecord*> CountriesWithDialingCode(
    const RecordTable<CountryRecord>& countries, uint32_t dialingCode);

// The first record of the network; nullptr for operator code 0 or when it is not listed.
const NetworkProviderRecord* FindNetwork(const RecordTable<NetworkProviderRecord>& networks,
                                         int32_t operatorCode);
// The dialing code of the country the network operates in; 0 for operator code 0 or when the
// network is not listed.
int32_t NetworkCountryCode(const RecordTable<NetworkProviderRecord>& networks,
                           int32_t operatorCode);

// nullptr when no card provider has the id: then there is no stem and no display name.
const CardProviderRecord* FindCardProvider(const RecordTable<CardProviderRecord>& providers,
                                           uint32_t id);

// Every access number to call from the country with that dialing code, in file order; the
// first is the default.
std::vector<const AccessNumberRecord*> AccessNumbersFor(
    const RecordTable<AccessNumberRecord>& numbers, uint32_t dialingCode);

// "number (comment)", or the number alone; at most 87 characters.
inline constexpr size_t kAccessNumberDisplayChars = 87;
std::u16string AccessNumberDisplay(const AccessNumberRecord& record);

// The part of an access number that is dialed, from the text as a list shows it ("number
// (comment)") or as the user typed it: everything before the first "(", without the blanks
// that separate it from the comment ("0800 (x) 123" and "0800(24h)" give "0800"; a text that
// begins with "(" gives nothing). A comment never reaches the dial string, whatever letters
// or digits it holds. The one rule for the editor, the tools, publishing and dialing.
std::u16string_view AccessNumberDialablePart(std::u16string_view shown);

// The provider's access-number file name: stem + ".dat".
std::u16string AccessNumberFileName(const CardProviderRecord& provider);
// That file in a directory the caller holds (the service's start-up directory).
std::u16string AccessNumberFilePath(std::u16string_view installDir,
                                    const CardProviderRecord& provider);
// That file in the directory "InstallDir" names (ResolveDataPath).
std::u16string AccessNumberFilePath(platform::Registry& registry,
                                    const CardProviderRecord& provider);

// --- The tables one program keeps ---------------------------------------------------------
// Each Ensure... loads its table on first need, from ResolveDataPath of its file name, and
// only while the table is empty; a CTableException escapes to the caller, and a load that
// failed half-way keeps the records read before the bad line.
struct ReferenceTables {
  RecordTable<CountryRecord> countries;           // country.dat
  RecordTable<NetworkProviderRecord> networks;    // providers.dat
  RecordTable<CardProviderRecord> cardProviders;  // manufacturers.dat
  RecordTable<AccessNumberRecord> accessNumbers;  // <stem>.dat of the selected provider

  // Why the country table is not whole: the error of its last load, until a load succeeds.
  // A table that failed part-way keeps its first records and is not loaded again by
  // EnsureCountries; whoever must not decide on part of it (classification) asks here.
  std::optional<CTableException> countriesError;

  void EnsureCountries(platform::FileSystem& files, platform::Registry& registry);
  void EnsureNetworks(platform::FileSystem& files, platform::Registry& registry);
  void EnsureCardProviders(platform::FileSystem& files, platform::Registry& registry);
  // Follows the provider: a table loaded from another provider's file is replaced.
  void EnsureAccessNumbers(platform::FileSystem& files, platform::Registry& registry,
                           const CardProviderRecord& provider);

  // Drops every table (after a data update), so that the next need reads the new files.
  void Clear();
};

}  // namespace zorvex
