// A table file of one kind (chosen at build time: ZORVEX_TABLE_KIND 0 country, 1 providers,
// 2 manufacturers, 3 access numbers): the input is the descrambled text; it is scrambled,
// loaded and parsed as every program does (and by the plain parser, which must agree), then
// looked up. A table error is an answer, not a fault; whatever loads must hold the limits of
// its record kind.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/record_parsers.h"
#include "core/records.h"
#include "fuzz/fuzz_check.h"
#include "platform/files/memory_files.h"

using namespace zorvex;

namespace {

constexpr std::u16string_view kPath = u"\\Program Files\\Orvane\\Zorvex\\table.dat";

// One build of this file fuzzes one kind of table: the other kinds' comparisons go unused.

[[maybe_unused]] bool Same(const CountryRecord& a, const CountryRecord& b) {
  return a.id == b.id && a.name.view() == b.name.view() && a.dialingCode == b.dialingCode;
}
[[maybe_unused]] bool Same(const CountryCodeRecord& a, const CountryCodeRecord& b) {
  return a.dialingCode == b.dialingCode;
}
[[maybe_unused]] bool Same(const NetworkProviderRecord& a, const NetworkProviderRecord& b) {
  return a.operatorCode == b.operatorCode && a.countryCode == b.countryCode &&
         a.countryId == b.countryId;
}
[[maybe_unused]] bool Same(const CardProviderRecord& a, const CardProviderRecord& b) {
  return a.id == b.id && a.stem.view() == b.stem.view() &&
         a.displayName.view() == b.displayName.view();
}
[[maybe_unused]] bool Same(const AccessNumberRecord& a, const AccessNumberRecord& b) {
  return a.countryCode == b.countryCode && a.number.view() == b.number.view() &&
         a.comment == b.comment;
}

// The programs' load (the parser of the record kind, reading short lines through a window of
// the text) gives exactly what the plain parser gives: the same records, the same error.
template <typename Record>
void LoadsAsThePlainParser(platform::FileSystem& files, const RecordTable<Record>& plain,
                           int plainError) {
  RecordTable<Record> table;
  int error = 0;
  try {
    table.Load(files, kPath);
  } catch (const CTableException& e) {
    error = e.code;
  }
  fuzz::Check(error == plainError, "the windowed load fails as the plain parser does");
  fuzz::Check(table.size() == plain.size(), "the windowed load keeps the plain parser's records");
  for (size_t i = 0; i < table.size(); ++i) {
    fuzz::Check(Same(table[i], plain[i]), "a windowed record is the plain parser's");
  }
}

template <typename Record>
void LoadBothWays(platform::FileSystem& files, RecordParser<Record> parse,
                  RecordTable<Record>& table) {
  int error = 0;
  try {
    table.Load(files, kPath, parse);
  } catch (const CTableException& e) {
    fuzz::Check(e.code >= kTableDataCorrupted && e.code <= kTableCannotRead, "error code");
    fuzz::Check(e.path == kPath, "a table error names its file");
    error = e.code;
  }
  LoadsAsThePlainParser(files, table, error);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  ScrambleTable(bytes);
  platform::MemoryFileSystem files;
  files.Put(kPath, std::string(bytes.begin(), bytes.end()));

#if ZORVEX_TABLE_KIND == 0
  RecordTable<CountryRecord> table;
  LoadBothWays(files, ParseCountry, table);
  for (const auto& r : table) {
    fuzz::Check(r->name.size() <= 31, "country name width");
    fuzz::Check(FindCountry(table, r->id) != nullptr, "a loaded country is found by its id");
    fuzz::Check(!CountriesWithDialingCode(table, r->dialingCode).empty(), "by dialing code");
    r->name.ToUtf16();
  }
  RecordTable<CountryCodeRecord> codes;
  LoadBothWays(files, ParseCountryCode, codes);
#elif ZORVEX_TABLE_KIND == 1
  RecordTable<NetworkProviderRecord> table;
  LoadBothWays(files, ParseNetworkProvider, table);
  for (const auto& r : table) NetworkCountryCode(table, r->operatorCode);
#elif ZORVEX_TABLE_KIND == 2
  RecordTable<CardProviderRecord> table;
  LoadBothWays(files, ParseCardProvider, table);
  for (const auto& r : table) {
    fuzz::Check(IsSafeFileStem(r->stem.view()), "a loaded stem is a safe file name");
    std::u16string file = AccessNumberFileName(*r);
    fuzz::Check(file.find_first_of(u"\\/:") == std::u16string::npos && file != u"..",
                "an access-number file stays in the installation directory");
    r->displayName.ToUtf16();
  }
#else
  RecordTable<AccessNumberRecord> table;
  LoadBothWays(files, ParseAccessNumber, table);
  for (const auto& r : table) {
    fuzz::Check(!r->comment || r->comment->size() <= 63, "comment width");
    fuzz::Check(AccessNumberDisplay(*r).size() <= kAccessNumberDisplayChars, "display width");
    AccessNumbersFor(table, r->countryCode);
  }
#endif
  return 0;
}
