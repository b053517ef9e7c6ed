// The lookups over the reference tables, and the tables one program keeps. The record types
// are in core/record_types.h, their parsers in core/record_parsers.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/record_types.h"
#include "core/table_file.h"
#include "platform/files/files.h"
#include "platform/registry/registry.h"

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
