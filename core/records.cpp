/*
 * Linear lookups over the loaded reference tables, the display and dial forms of access numbers,
 * and lazy loading of those tables. Callers run the matching ReferenceTables::Ensure... before a
 * lookup. Each lookup returns pointers taken straight from its table, in file order.
 */
#include "core/records.h"

#include <algorithm>

#include "core/record_parsers.h"

namespace zorvex {
// First match in file order. The uint16_t id is widened for the comparison, so an id of 65536
// never matches id 0.
const CountryRecord* FindCountry(const RecordTable<CountryRecord>& countries, uint32_t id) {
  for (const auto& c : countries) {
    if (c->id == id) return c;
  }
  return nullptr;
}

// A result of 0 means either that no country has the id or that the country's dialing code is 0.
// The caller cannot tell these apart.
uint16_t CountryDialingCode(const RecordTable<CountryRecord>& countries, uint32_t id) {
  const CountryRecord* c = FindCountry(countries, id);
  return c ? c->dialingCode : 0;
}

// Returns an empty vector when no country has the code, for example a dialing code above 65535.
std::vector<const CountryRecord*> CountriesWithDialingCode(
    const RecordTable<CountryRecord>& countries, uint32_t dialingCode) {
  std::vector<const CountryRecord*> found;
  for (const auto& c : countries) {
    if (c->dialingCode == dialingCode) found.push_back(c);
  }
  return found;
}

const NetworkProviderRecord* FindNetwork(const RecordTable<NetworkProviderRecord>& networks,
                                         int32_t operatorCode) {
  // Operator code 0 stands for "no network", so it returns nullptr even when a line of
  // providers.dat parsed to 0.
  if (operatorCode == 0) return nullptr;
  for (const auto& n : networks) {
    if (n->operatorCode == operatorCode) return n;
  }
  return nullptr;
}

// Ignores countryId, so networks whose countries share a dialing code all give that one code.
int32_t NetworkCountryCode(const RecordTable<NetworkProviderRecord>& networks,
                           int32_t operatorCode) {
  const NetworkProviderRecord* network = FindNetwork(networks, operatorCode);
  return network ? network->countryCode : 0;
}

const CardProviderRecord* FindCardProvider(const RecordTable<CardProviderRecord>& providers,
                                           uint32_t id) {
  for (const auto& p : providers) {
    if (p->id == id) return p;
  }
  return nullptr;
}

// Returns an empty vector when no number serves the dialing code.
std::vector<const AccessNumberRecord*> AccessNumbersFor(
    const RecordTable<AccessNumberRecord>& numbers, uint32_t dialingCode) {
  std::vector<const AccessNumberRecord*> found;
  for (const auto& n : numbers) {
    if (n->countryCode == dialingCode) found.push_back(n);
  }
  return found;
}

// Number "0800123" with comment "24h" gives "0800123 (24h)". The cut to kAccessNumberDisplayChars
// happens after the conversion to UTF-16, so the limit counts UTF-16 units, and a cut can drop the
// closing ")".
std::u16string AccessNumberDisplay(const AccessNumberRecord& record) {
  std::string text = record.number.str();
  if (record.comment) text += " (" + *record.comment + ")";
  std::u16string shown = platform::AnsiToUtf16(text);
  if (shown.size() > kAccessNumberDisplayChars) shown.resize(kAccessNumberDisplayChars);
  return shown;
}

// Only trailing blanks and tabs are removed. With no "(", find gives npos and substr keeps the
// whole text, so "  0800\t" gives "  0800".
std::u16string_view AccessNumberDialablePart(std::u16string_view shown) {
  // The number ends where its comment opens. Cutting at the "(" itself, not one character
  // before it, keeps the last digit of a number written without a blank: "0800(24h)".
  shown = shown.substr(0, shown.find(u'('));
  while (!shown.empty() && (shown.back() == u' ' || shown.back() == u'\t')) shown.remove_suffix(1);
  return shown;
}

// The stem is turned to UTF-16 through the ANSI code page before ".dat" is appended.
std::u16string AccessNumberFileName(const CardProviderRecord& provider) {
  return provider.stem.ToUtf16() + u".dat";
}

std::u16string AccessNumberFilePath(std::u16string_view installDir,
                                    const CardProviderRecord& provider) {
  return JoinDataPath(installDir, AccessNumberFileName(provider));
}

// The directory is resolved from the registry on each call, so a changed "InstallDir" is followed.
std::u16string AccessNumberFilePath(platform::Registry& registry,
                                    const CardProviderRecord& provider) {
  return ResolveDataPath(registry, AccessNumberFileName(provider));
}

// A non-empty table returns at once, even after a part-way failure. countriesError then stays set
// until Clear.
void ReferenceTables::EnsureCountries(platform::FileSystem& files, platform::Registry& registry) {
  if (!countries.empty()) return;
  try {
    countries.Load(files, ResolveDataPath(registry, kCountryFile));
    countriesError.reset();
  } catch (const CTableException& e) {
    // A copy is kept for callers that ask later. The rethrow still hands this caller the
    // exception.
    countriesError = e;
    throw;
  }
}

// No error is kept here, so a part-way failure leaves a partial table that is not loaded again.
void ReferenceTables::EnsureNetworks(platform::FileSystem& files, platform::Registry& registry) {
  if (networks.empty()) {
    networks.Load(files, ResolveDataPath(registry, kNetworkProvidersFile));
  }
}

void ReferenceTables::EnsureCardProviders(platform::FileSystem& files,
                                          platform::Registry& registry) {
  if (cardProviders.empty()) {
    cardProviders.Load(files, ResolveDataPath(registry, kCardProvidersFile));
  }
}

void ReferenceTables::EnsureAccessNumbers(platform::FileSystem& files, platform::Registry& registry,
                                          const CardProviderRecord& provider) {
  // The path is recomputed on every call, unlike the other tables, which resolve it only when they
  // are empty.
  accessNumbers.EnsureLoaded(files, AccessNumberFilePath(registry, provider));
}

void ReferenceTables::Clear() {
  countries.Clear();
  // Resetting the error lets the next EnsureCountries judge the new file afresh.
  countriesError.reset();
  networks.Clear();
  cardProviders.Clear();
  accessNumbers.Clear();
}

}  // namespace zorvex
