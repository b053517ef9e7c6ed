/*
 * Checks a downloaded set before it is installed. CheckIndexFiles vets the index's names, count,
 * duplicates and announced sizes. CheckTableSet requires the three fixed tables and parses each
 * one with the product's record parsers. For every card provider it then requires and parses that
 * provider's <stem>.dat, and it refuses any file not named by the fixed list or by a provider.
 * CheckTableFileName supplies the same name rule to both checks.
 */
#include "update/table_set.h"

#include <set>

#include "core/record_parsers.h"
#include "core/records.h"
#include "core/table_file.h"
#include "platform/base/text.h"

namespace zorvex::update {
namespace {

constexpr std::string_view kCountry = "country.dat";
constexpr std::string_view kNetworks = "providers.dat";
constexpr std::string_view kCardProviders = "manufacturers.dat";

// Loads one file with the product's own reader; false with *why when a line does not parse.
template <typename Record>
bool Parses(const std::string& name, const std::vector<uint8_t>& scrambled,
            RecordParser<Record> parse, RecordTable<Record>* table, std::string* why) {
  try {
    table->LoadBytes(scrambled, u"\\set\\" + platform::Utf8ToUtf16(name), parse);
  } catch (const CTableException& e) {
    *why = name + ": the table does not parse (line " + std::to_string(table->size() + 1) +
           ", error code " + std::to_string(e.code) + ")";
    return false;
  }
  return true;
}

}  // namespace

bool CheckTableFileName(std::string_view name, std::string* why) {
  auto quoted = [&] {
    return "file name \"" + platform::Utf16ToUtf8(platform::Utf8ToUtf16(name)) + "\"";
  };
  if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos ||
      name.find(':') != std::string_view::npos) {
    *why = quoted() + " refused: it contains a path separator";
    return false;
  }
  if (name.find("..") != std::string_view::npos) {
    *why = quoted() + " refused: it contains \"..\"";
    return false;
  }
  constexpr std::string_view kExt = ".dat";
  // The stem is the name minus its last four characters, so "country.dat" gives "country". A name
  // shorter than four characters gives an empty stem.
  std::string_view stem = name.substr(0, name.size() >= kExt.size() ? name.size() - 4 : 0);
  // Requiring the name to be longer than ".dat" refuses an empty stem, so ".dat" alone fails.
  bool plain = name.size() > kExt.size() && name.substr(stem.size()) == kExt &&
               stem.size() <= decltype(CardProviderRecord::stem)::kMaxChars;
  for (char c : stem) {
    // Upper-case letters, dots and anything else outside a-z, 0-9, '_' and '-' make the name fail.
    plain = plain && ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-');
  }
  if (!plain) {
    *why = quoted() +
           " refused: not a table file name (lower-case letters, digits, '_' or '-', "
           "at most 15, then \".dat\")";
    return false;
  }
  // These two stems are refused even though they pass the character rules.
  if (stem == "profiles" || stem == "settings") {
    *why = quoted() + " refused: it names the user's own data";
    return false;
  }
  return true;
}

bool CheckIndexFiles(const UpdateIndex& index, std::string* why) {
  if (index.files.empty() || index.files.size() > kMaxSetFiles) {
    *why = "the index lists " + std::to_string(index.files.size()) + " files (1 to " +
           std::to_string(kMaxSetFiles) + " expected)";
    return false;
  }
  std::set<std::string> seen;
  for (const IndexFile& f : index.files) {
    if (!CheckTableFileName(f.name, why)) return false;
    // insert returns false in .second when the name was already seen.
    if (!seen.insert(f.name).second) {
      *why = f.name + " is listed twice in the index";
      return false;
    }
    if (f.size > kMaxTableFileBytes) {
      *why = f.name + ": the index announces " + std::to_string(f.size) +
             " bytes; a table file holds at most " + std::to_string(kMaxTableFileBytes);
      return false;
    }
  }
  return true;
}

bool CheckTableSet(const std::map<std::string, std::vector<uint8_t>>& scrambled, std::string* why) {
  // The three fixed tables must be present before any parsing starts.
  for (std::string_view required : {kCountry, kNetworks, kCardProviders}) {
    if (!scrambled.count(std::string(required))) {
      *why = "the set lacks " + std::string(required);
      return false;
    }
  }
  RecordTable<CountryRecord> countries;
  RecordTable<NetworkProviderRecord> networks;
  RecordTable<CardProviderRecord> providers;
  if (!Parses(std::string(kCountry), scrambled.at(std::string(kCountry)), ParseCountry, &countries,
              why) ||
      !Parses(std::string(kNetworks), scrambled.at(std::string(kNetworks)), ParseNetworkProvider,
              &networks, why) ||
      !Parses(std::string(kCardProviders), scrambled.at(std::string(kCardProviders)),
              ParseCardProvider, &providers, why)) {
    return false;
  }
  std::set<std::string> expected = {std::string(kCountry), std::string(kNetworks),
                                    std::string(kCardProviders)};
  for (const auto& provider : providers) {
    // Each provider's stem names its access-number file, checked with the same rule as an index
    // name.
    std::string name = provider->stem.str() + ".dat";
    if (!CheckTableFileName(name, why)) {
      *why =
          std::string(kCardProviders) + ": provider " + std::to_string(provider->id) + ": " + *why;
      return false;
    }
    expected.insert(name);
    auto file = scrambled.find(name);
    if (file == scrambled.end()) {
      *why = "the set lacks " + name + ", the access numbers of provider " +
             std::to_string(provider->id);
      return false;
    }
    RecordTable<AccessNumberRecord> numbers;
    if (!Parses(name, file->second, ParseAccessNumber, &numbers, why)) return false;
  }
  // Every file in the set must be expected, so an extra "spare.dat" that no provider names is
  // refused.
  for (const auto& [name, bytes] : scrambled) {
    if (!expected.count(name)) {
      *why = name + " is not a table of this set (no card provider names it)";
      return false;
    }
  }
  return true;
}

}  // namespace zorvex::update
