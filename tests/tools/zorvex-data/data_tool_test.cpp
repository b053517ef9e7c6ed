// zorvex-data's table verbs, run as the real program, and the shipped table files it checks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/record_parsers.h"
#include "core/records.h"
#include "platform/base/text.h"
#include "platform/files/host_files.h"
#include "tests/support/read_all.h"
#include "tests/support/table_fixture.h"
#include "tests/support/tool_run.h"

namespace zorvex {
namespace {

using test::ReadAll;

namespace fs = std::filesystem;
using test::ToolRun;

const fs::path kBuildDir = ZORVEX_BUILD_DIR;
const fs::path kTool = kBuildDir / "bin" / "zorvex-data";
const fs::path kShipped = kBuildDir / "data";

void WriteAll(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), bytes.size());
}

class DataTool : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::path(::testing::TempDir()) /
          ("zorvex-tables-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  ToolRun Tool(const std::vector<std::string>& args) { return test::RunTool(kTool, args, dir); }

  fs::path dir;
};

std::vector<fs::path> ShippedTables() {
  std::vector<fs::path> tables;
  for (const auto& entry : fs::directory_iterator(kShipped)) {
    if (entry.path().extension() == ".dat") tables.push_back(entry.path());
  }
  return tables;
}

TEST_F(DataTool, CheckPassesOnEveryShippedTable) {
  std::vector<std::string> args{"check"};
  for (const auto& t : ShippedTables()) args.push_back(t.string());
  ASSERT_GE(args.size(), 7u) << "country, providers, manufacturers and three providers' files";
  ToolRun run = Tool(args);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.outLines().size(), args.size() - 1);
}

TEST_F(DataTool, DumpOfShippedReferenceTables) {
  struct Case {
    const char* file;
    size_t atLeast;
    size_t fields;
  } cases[] = {{"country.dat", 200, 3}, {"providers.dat", 700, 3}, {"manufacturers.dat", 3, 3}};
  for (const auto& c : cases) {
    ToolRun run = Tool({"dump", (kShipped / c.file).string()});
    ASSERT_EQ(run.exitCode, 0) << c.file << ": " << run.err;
    auto lines = run.outLines();
    EXPECT_GE(lines.size(), c.atLeast) << c.file;
    for (const auto& line : lines) {
      EXPECT_EQ(static_cast<size_t>(std::count(line.begin(), line.end(), '\t')), c.fields - 1)
          << c.file << ": " << line;
    }
  }
  // Text comes out as UTF-8, converted from the table's code page.
  ToolRun countries = Tool({"dump", (kShipped / "country.dat").string()});
  EXPECT_NE(countries.out.find("\tCôte d'Ivoire\t225\n"), std::string::npos);
  EXPECT_NE(countries.out.find("\tUnited Kingdom\t44\n"), std::string::npos);
}

TEST_F(DataTool, ShippedCardProvidersHaveUsableAccessNumbers) {
  platform::HostFileSystem files;
  auto host = [](const fs::path& p) { return platform::Utf8ToUtf16(p.string()); };
  RecordTable<CountryRecord> countries;
  countries.Load(files, host(kShipped / "country.dat"), ParseCountry);
  RecordTable<CardProviderRecord> providers;
  providers.Load(files, host(kShipped / "manufacturers.dat"), ParseCardProvider);
  ASSERT_GE(providers.size(), 3u);
  std::set<uint16_t> ids;
  for (const auto& p : providers) {
    SCOPED_TRACE(p->stem.str());
    EXPECT_TRUE(ids.insert(p->id).second) << "provider ids are unique";
    RecordTable<AccessNumberRecord> numbers;
    numbers.Load(files, host(kShipped) + u"/" + AccessNumberFileName(*p), ParseAccessNumber);
    std::set<uint16_t> codes;
    for (const auto& n : numbers) {
      codes.insert(n->countryCode);
      EXPECT_FALSE(CountriesWithDialingCode(countries, n->countryCode).empty())
          << n->number.view() << " is for an unknown dialing code " << n->countryCode;
    }
    EXPECT_GE(codes.size(), 10u);
  }
}

// A network's own country, where the shipped network table names it, is a country of the
// shipped country table with the network's dialing code: Detect then selects it, not the first
// country sharing the code (23410 is the United Kingdom's, not Guernsey's).
TEST_F(DataTool, ShippedNetworksNameTheirOwnCountry) {
  platform::HostFileSystem files;
  auto host = [](const fs::path& p) { return platform::Utf8ToUtf16(p.string()); };
  RecordTable<CountryRecord> countries;
  countries.Load(files, host(kShipped / "country.dat"), ParseCountry);
  RecordTable<NetworkProviderRecord> networks;
  networks.Load(files, host(kShipped / "providers.dat"), ParseNetworkProvider);
  for (const auto& n : networks) {
    if (n->countryId == 0) continue;
    const CountryRecord* country = FindCountry(countries, n->countryId);
    ASSERT_NE(country, nullptr) << n->operatorCode << " names country " << n->countryId;
    EXPECT_EQ(country->dialingCode, n->countryCode) << n->operatorCode;
  }
  const struct {
    int32_t network;
    uint16_t country;
  } known[] = {{23410, 826}, {310260, 840}, {25001, 643}, {26201, 276}};
  for (const auto& k : known) {
    ASSERT_NE(FindNetwork(networks, k.network), nullptr) << k.network;
    EXPECT_EQ(FindNetwork(networks, k.network)->countryId, k.country) << k.network;
  }
}

TEST_F(DataTool, DumpFieldsPerKind) {
  struct Case {
    const char* file;
    const char* kind;  // nullptr: from the file name
    std::string plain;
    std::string dumped;
  } cases[] = {
      {"country.dat", nullptr,
       "4;Afghanistan;93\r\n203;\x8A"
       "esko;420",
       "4\tAfghanistan\t93\n203\tŠesko\t420\n"},
      {"providers.dat", nullptr, "26201;49;\r\n23410;44;826\r\n", "26201\t49\t\n23410\t44\t826\n"},
      {"MANUFACTURERS.DAT", nullptr, "1;alpha;Alpha; Card\r\n", "1\talpha\tAlpha; Card\n"},
      {"alpha.dat", nullptr, "44;0207; (London)\r\n1;555;\r\n", "44\t0207\tLondon\n1\t555\t\n"},
      {"any.bin", "country", "1;Tab\there;2\r\n", "1\tTab\\x09here\t2\n"},
  };
  for (const auto& c : cases) {
    fs::path file = dir / c.file;
    WriteAll(file, test::Scrambled(c.plain));
    std::vector<std::string> args{"dump", file.string()};
    if (c.kind) args.insert(args.end(), {"--kind", c.kind});
    ToolRun run = Tool(args);
    EXPECT_EQ(run.exitCode, 0) << c.file << ": " << run.err;
    EXPECT_EQ(run.out, c.dumped) << c.file;
  }
}

TEST_F(DataTool, BrokenTablePrintsRecordsReadThenTheError) {
  fs::path file = dir / "country.dat";
  WriteAll(file, test::Scrambled("4;Afghanistan;93\r\n8;Albania;355\r\n12 Algeria\r\n16;X;1"));
  const std::string error = "zorvex-data: " + file.string() + ": Unable to load file ! (code 1)\n";

  ToolRun dump = Tool({"dump", file.string()});
  EXPECT_EQ(dump.exitCode, 1);
  EXPECT_EQ(dump.out, "4\tAfghanistan\t93\n8\tAlbania\t355\n");
  EXPECT_EQ(dump.err, error);

  fs::path good = dir / "providers.dat";
  WriteAll(good, test::Scrambled("26201;49;\r\n"));
  fs::path missing = dir / "nothing.dat";
  ToolRun check = Tool({"check", file.string(), good.string(), missing.string()});
  EXPECT_EQ(check.exitCode, 1);
  EXPECT_EQ(check.err,
            error + "zorvex-data: " + missing.string() + ": Unable to open file ! (code 2)\n");
  EXPECT_EQ(check.out, good.string() + ": 1 records\n");  // the good file is still checked
}

// A renamed copy is checked as the kind named; without --kind its name decides.
TEST_F(DataTool, CheckTakesTheKindOfARenamedFile) {
  fs::path copy = dir / "country-backup.dat";
  WriteAll(copy, test::Scrambled("4;Afghanistan;93\r\n8;Albania;355\r\n"));
  ToolRun named = Tool({"check", "--kind", "country", copy.string()});
  EXPECT_EQ(named.exitCode, 0) << named.err;
  EXPECT_EQ(named.out, copy.string() + ": 2 records\n");
  // As an access-number file the country names are too wide for the number column.
  WriteAll(copy, test::Scrambled("4;Afghanistan and a long name;93\r\n"));
  ToolRun guessed = Tool({"check", copy.string()});
  EXPECT_EQ(guessed.exitCode, 1);
  EXPECT_EQ(Tool({"check", copy.string(), "--kind", "country"}).exitCode, 0);
  ToolRun bad = Tool({"check", "--kind", "planets", copy.string()});
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_EQ(bad.out, "");
}

TEST_F(DataTool, ScrambleRoundTrip) {
  const std::string plain = "1;alpha;Alpha Card\r\n2;beta;Beta Card\r\n";
  WriteAll(dir / "in.txt", plain);
  ASSERT_EQ(Tool({"scramble", (dir / "in.txt").string(), (dir / "t.dat").string()}).exitCode, 0);
  EXPECT_EQ(ReadAll(dir / "t.dat"), test::Scrambled(plain));
  ASSERT_EQ(Tool({"unscramble", (dir / "t.dat").string(), (dir / "out.txt").string()}).exitCode, 0);
  EXPECT_EQ(ReadAll(dir / "out.txt"), plain);

  // What the reader would refuse is not written, and an existing output stays as it was.
  WriteAll(dir / "big.txt", std::string(65536, 'x'));
  ToolRun big = Tool({"scramble", (dir / "big.txt").string(), (dir / "t.dat").string()});
  EXPECT_EQ(big.exitCode, 1);
  EXPECT_EQ(ReadAll(dir / "t.dat"), test::Scrambled(plain));
  ToolRun missing = Tool({"scramble", (dir / "none.txt").string(), (dir / "t2.dat").string()});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_FALSE(fs::exists(dir / "t2.dat"));
  EXPECT_EQ(missing.err.rfind("zorvex-data: ", 0), 0u) << missing.err;
}

TEST_F(DataTool, UsageErrors) {
  const std::vector<std::vector<std::string>> cases = {
      {"dump"},
      {"dump", "a.dat", "b.dat"},
      {"dump", "a.dat", "--kind", "planets"},
      {"dump", "a.dat", "--kind"},
      {"dump", "a.dat", "--verbose"},
      {"check"},
      {"check", "--kind", "country"},
      {"scramble", "in.txt"},
      {"unscramble", "a", "b", "c"},
  };
  for (const auto& args : cases) {
    ToolRun run = Tool(args);
    std::string shown;
    for (const auto& a : args) shown += a + " ";
    EXPECT_EQ(run.exitCode, 2) << shown;
    EXPECT_EQ(run.out, "") << shown;
    EXPECT_EQ(run.err.rfind("zorvex-data: ", 0), 0u) << shown << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << shown << run.err;
  }
  for (const char* verb : {"dump", "check", "scramble", "unscramble"}) {
    ToolRun help = Tool({verb, "--help"});
    EXPECT_EQ(help.exitCode, 0) << verb;
    EXPECT_NE(help.out.find("usage: zorvex-data "), std::string::npos) << verb;
  }
}

}  // namespace
}  // namespace zorvex
