// A table file of one kind (chosen at build time: ZORVEX_TABLE_KIND 0 country, 1 providers,
// 2 manufacturers, 3 access numbers): the input is the descrambled text; it is scrambled,
// loaded and parsed as every program does, then looked up. A table error is an answer, not a
// fault; whatever loads must hold the limits of its record kind.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/records.h"
#include "fuzz/fuzz_check.h"
#include "platform/memory_files.h"

using namespace zorvex;

namespace {

constexpr std::u16string_view kPath = u"\\Program Files\\Orvane\\Zorvex\\table.dat";

template <typename Record>
const RecordTable<Record>* Load(platform::FileSystem& files, RecordTable<Record>& table,
                                RecordParser<Record> parse) {
  try {
    table.Load(files, kPath, parse);
  } catch (const CTableException& e) {
    fuzz::Check(e.code >= kTableDataCorrupted && e.code <= kTableCannotRead, "error code");
    fuzz::Check(e.path == kPath, "a table error names its file");
  }
  return &table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  ScrambleTable(bytes);
  platform::MemoryFileSystem files;
  files.Put(kPath, std::string(bytes.begin(), bytes.end()));

#if ZORVEX_TABLE_KIND == 0
  RecordTable<CountryRecord> table;
  Load(files, table, ParseCountry);
  for (const auto& r : table) {
    fuzz::Check(r->name.size() <= 31, "country name width");
    fuzz::Check(FindCountry(table, r->id) != nullptr, "a loaded country is found by its id");
    fuzz::Check(!CountriesWithDialingCode(table, r->dialingCode).empty(), "by dialing code");
    r->name.ToUtf16();
  }
  RecordTable<CountryCodeRecord> codes;
  Load(files, codes, ParseCountryCode);
#elif ZORVEX_TABLE_KIND == 1
  RecordTable<NetworkProviderRecord> table;
  Load(files, table, ParseNetworkProvider);
  for (const auto& r : table) NetworkCountryCode(table, r->operatorCode);
#elif ZORVEX_TABLE_KIND == 2
  RecordTable<CardProviderRecord> table;
  Load(files, table, ParseCardProvider);
  for (const auto& r : table) {
    fuzz::Check(IsSafeFileStem(r->stem.view()), "a loaded stem is a safe file name");
    std::u16string file = AccessNumberFileName(*r);
    fuzz::Check(file.find_first_of(u"\\/:") == std::u16string::npos && file != u"..",
                "an access-number file stays in the installation directory");
    r->displayName.ToUtf16();
  }
#else
  RecordTable<AccessNumberRecord> table;
  Load(files, table, ParseAccessNumber);
  for (const auto& r : table) {
    fuzz::Check(!r->comment || r->comment->size() <= 63, "comment width");
    fuzz::Check(AccessNumberDisplay(*r).size() <= kAccessNumberDisplayChars, "display width");
    AccessNumbersFor(table, r->countryCode);
  }
#endif
  return 0;
}
