// The record parsers (one table of lines per record kind) and the lookups over loaded tables.
#include "core/records.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/record_parsers.h"
#include "core/registry_schema.h"
#include "platform/files/memory_files.h"
#include "platform/registry/memory_registry.h"
#include "tests/support/table_fixture.h"

namespace zorvex {
namespace {

using platform::MemoryFileSystem;
using test::PutTable;

// Runs a parser on a line; false when it rejects the line with the parser's error (code 1,
// empty path). The line is followed by a second one in memory so that a parser that reads past
// its own line would find the separators there.
template <typename Record>
bool Parses(void (*parse)(std::string_view, Record&), const std::string& line, Record& out,
            const char* next = "\r\n9;next;9; (n)") {
  std::string text = line + next;
  try {
    parse(std::string_view(text.data(), line.size()), out);
    return true;
  } catch (const CTableException& e) {
    EXPECT_EQ(e.code, kTableDataCorrupted) << line;
    EXPECT_TRUE(e.path.empty()) << line;
    return false;
  }
}

std::string Repeat(char c, size_t n) { return std::string(n, c); }

TEST(ParseCountry, Lines) {
  struct Case {
    std::string line;
    bool ok;
    uint16_t id = 0;
    std::string name = {};
    uint16_t code = 0;
  } cases[] = {
      {"4;Afghanistan;93", true, 4, "Afghanistan", 93},
      {"826;United Kingdom;44;more;text", true, 826, "United Kingdom", 44},  // rest ignored
      {"  12; Algeria ; 213x", true, 12, " Algeria ", 213},  // atoi: blanks, digits only
      {"x;Nowhere;", true, 0, "Nowhere", 0},                 // no digits read as 0
      {"70000;Wrapped;1", true, 70000 - 65536, "Wrapped", 1},
      {"1;" + Repeat('n', 31) + ";7", true, 1, Repeat('n', 31), 7},
      {"1;" + Repeat('n', 32) + ";7", false},
      {"4;Afghanistan", false},  // the next line's ";" is not borrowed
      {"4 Afghanistan 93", false},
      {"", false},
  };
  for (const auto& c : cases) {
    CountryRecord r;
    ASSERT_EQ(Parses(ParseCountry, c.line, r), c.ok) << c.line;
    if (!c.ok) continue;
    EXPECT_EQ(r.id, c.id) << c.line;
    EXPECT_EQ(r.name.view(), c.name) << c.line;
    EXPECT_EQ(r.dialingCode, c.code) << c.line;
  }
}

TEST(ParseCountry, CodePageName) {
  CountryRecord r;
  ASSERT_TRUE(Parses(ParseCountry,
                     "203;\xC8"
                     "esk\xE1 republika;420",
                     r));
  EXPECT_EQ(r.name.ToUtf16(), u"Česká republika");
}

TEST(ParseCountryCode, ReadsBehindTheSecondSeparator) {
  struct Case {
    std::string line;
    bool ok;
    uint16_t code = 0;
  } cases[] = {
      {"4;Afghanistan;93", true, 93},
      {"4;Afgh 55 anistan;93", true, 93},
      {"4;A;", true, 0},
      {"4;93", false},
      {"", false},
  };
  for (const auto& c : cases) {
    CountryCodeRecord r;
    ASSERT_EQ(Parses(ParseCountryCode, c.line, r), c.ok) << c.line;
    if (c.ok) {
      EXPECT_EQ(r.dialingCode, c.code) << c.line;
    }
  }
}

TEST(ParseNetworkProvider, Lines) {
  struct Case {
    std::string line;
    bool ok;
    int32_t op = 0;
    int32_t code = 0;
    uint16_t countryId = 0;  // the network's own country, when the line names it
  } cases[] = {
      {"26201;49;", true, 26201, 49},
      {"26201;49", true, 26201, 49},     // the final ";" is optional
      {"310010;1;x", true, 310010, 1},   // a three-digit MNC kept as written
      {" 23415; 44;", true, 23415, 44},  // "%d" skips blanks before each number
      {"-5;+7;", true, -5, 7},
      {"23410;44;826", true, 23410, 44, 826},
      {"23410;44;826;more", true, 23410, 44, 826},
      {"23410;44; 826", true, 23410, 44, 826},
      {"23410;44;0", true, 23410, 44, 0},
      {"23410;44;-826", true, 23410, 44, 0},
      {"23410;44;65536", true, 23410, 44, 0},  // no country id is wider than 16 bits
      {"23410;44 826", true, 23410, 44, 0},    // not behind a ";": names no country
      {"26201 49;", false},                    // a blank instead of ";"
      {"26201 ;49;", false},                   // the ";" must follow the number directly
      {"26201;;", false},
      {";49;", false},
      {"abc;49;", false},
      {"26201;", false},  // the second number is not taken from the next line
      {"", false},
  };
  for (const auto& c : cases) {
    NetworkProviderRecord r;
    ASSERT_EQ(Parses(ParseNetworkProvider, c.line, r, "\r\n49;"), c.ok) << c.line;
    if (!c.ok) continue;
    EXPECT_EQ(r.operatorCode, c.op) << c.line;
    EXPECT_EQ(r.countryCode, c.code) << c.line;
    EXPECT_EQ(r.countryId, c.countryId) << c.line;
  }
}

// Numbers of every width from 1 to 12 digits, at every distance from the line's end and with
// what may stand in front of them, read the way "%d" reads them (wrapping past 2^32). The
// parser reads up to eight bytes at a time, so this covers numbers that end inside, at and
// beyond one word, and lines shorter and longer than a word; bytes that sit next to the
// digits in the code page (":", "/", 0xB0-0xB9) must end a number.
TEST(ParseNetworkProvider, NumbersOfEveryWidthAndPlace) {
  auto longhand = [](const std::string& digits, bool negative) {
    uint32_t v = 0;
    for (char c : digits) v = v * 10u + static_cast<uint32_t>(c - '0');
    return static_cast<int32_t>(negative ? 0u - v : v);
  };
  const std::string allDigits = "987654321098";
  for (size_t width = 1; width <= allDigits.size(); ++width) {
    const std::string digits = allDigits.substr(allDigits.size() - width);
    for (const char* front : {"", " ", "-", "+", "  "}) {
      for (const char* tail : {"", ";", ";;;;;;;;", ":", "/", "\xB5"}) {
        const bool negative = std::string(front) == "-";
        const int32_t value = longhand(digits, negative);
        // The number first, then second behind a short and a long first number; a digit stands
        // right behind the line in memory, which must not be read into the number.
        const std::string first = std::string(front) + digits + ";7" + tail;
        NetworkProviderRecord r;
        ASSERT_TRUE(Parses(ParseNetworkProvider, first, r, "\r\n4")) << first;
        EXPECT_EQ(r.operatorCode, value) << first;
        EXPECT_EQ(r.countryCode, 7) << first;
        for (const char* lead : {"1;", "1234567;"}) {
          const std::string second = lead + std::string(front) + digits + tail;
          ASSERT_TRUE(Parses(ParseNetworkProvider, second, r, "5\r\n")) << second;
          EXPECT_EQ(r.countryCode, value) << second;
        }
      }
    }
  }
}

TEST(ParseCardProvider, Lines) {
  struct Case {
    std::string line;
    bool ok;
    uint16_t id = 0;
    std::string stem = {};
    std::string name = {};
  } cases[] = {
      {"1;globalink;GlobaLink World Card", true, 1, "globalink", "GlobaLink World Card"},
      {"2;orbitel;Orbitel; Traveller;", true, 2, "orbitel", "Orbitel; Traveller;"},
      {"3;nv;", true, 3, "nv", ""},
      {"4;" + Repeat('s', 15) + ";" + Repeat('d', 59), true, 4, Repeat('s', 15), Repeat('d', 59)},
      {"4;" + Repeat('s', 16) + ";Name", false},
      {"4;stem;" + Repeat('d', 60), false},
      {"5;globalink", false},
      {"5 globalink Name", false},
      {"", false},
  };
  for (const auto& c : cases) {
    CardProviderRecord r;
    ASSERT_EQ(Parses(ParseCardProvider, c.line, r), c.ok) << c.line;
    if (!c.ok) continue;
    EXPECT_EQ(r.id, c.id) << c.line;
    EXPECT_EQ(r.stem.view(), c.stem) << c.line;
    EXPECT_EQ(r.displayName.view(), c.name) << c.line;
  }
}

TEST(ParseCardProvider, DisplayNameRunsToCarriageReturnOrEndOfText) {
  MemoryFileSystem files;
  PutTable(files, u"\\m.dat", "1;s;Name\r2;t;Name\nMore\r\n3;u;Last");
  RecordTable<CardProviderRecord> table;
  table.Load(files, u"\\m.dat", ParseCardProvider);
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table[0].displayName.view(), "Name");
  // An LF alone does not end the line: the name takes it and what follows.
  EXPECT_EQ(table[1].displayName.view(), "Name\nMore");
  EXPECT_EQ(table[2].displayName.view(), "Last");
}

TEST(ParseCardProvider, StemNeverSteersAPath) {
  for (const char* stem :
       {"", "..", "..\\windows", "a\\b", "a/b", "/abs", "c:x", "x..y", "tab\tstem"}) {
    CardProviderRecord r;
    EXPECT_FALSE(Parses(ParseCardProvider, std::string("7;") + stem + ";Evil", r)) << stem;
  }
  for (const char* stem : {"globalink", "a.b", "my card", "x-y_z"}) {
    CardProviderRecord r;
    EXPECT_TRUE(Parses(ParseCardProvider, std::string("7;") + stem + ";Fine", r)) << stem;
  }
}

TEST(ParseAccessNumber, Lines) {
  struct Case {
    std::string line;
    bool ok;
    uint16_t code = 0;
    std::string number = {};
    std::optional<std::string> comment = {};
  } cases[] = {
      {"44;08081570101; (toll free)", true, 44, "08081570101", "toll free"},
      {"44;08081570101;", true, 44, "08081570101", std::nullopt},
      {"44;08081570101;(toll free)", true, 44, "08081570101", std::nullopt},  // no blank
      {"44;0808;\t(tab)", true, 44, "0808", "tab"},
      {"44;0808;ignored (remark) tail", true, 44, "0808", "remark"},
      {"44;0808; x (late)", true, 44, "0808", std::nullopt},  // "(" must follow the blank
      {"44;0808; ()", true, 44, "0808", ""},
      {"44;0808; (a;b) (c)", true, 44, "0808", "a;b"},
      {"44;0808; ", true, 44, "0808", std::nullopt},
      {"1;" + Repeat('5', 19) + ";", true, 1, Repeat('5', 19), std::nullopt},
      {"1;" + Repeat('5', 20) + ";", false},
      {"1;5; (" + Repeat('c', 63) + ")", true, 1, "5", Repeat('c', 63)},
      {"1;5; (" + Repeat('c', 64) + ")", false},
      {"44;0808; (toll free", false},  // ")" is required once "(" was seen
      {"44;0808", false},
      {"", false},
  };
  for (const auto& c : cases) {
    AccessNumberRecord r;
    r.comment = "stale";  // a parsed record never keeps an old comment
    // The next line holds a ")" that a search past the line end would find.
    ASSERT_EQ(Parses(ParseAccessNumber, c.line, r, "\r\n1;2; (x)"), c.ok) << c.line;
    if (!c.ok) continue;
    EXPECT_EQ(r.countryCode, c.code) << c.line;
    EXPECT_EQ(r.number.view(), c.number) << c.line;
    EXPECT_EQ(r.comment, c.comment) << c.line;
  }
}

TEST(AccessNumberDisplay, NumberWithCommentInParentheses) {
  AccessNumberRecord r;
  ASSERT_TRUE(Parses(ParseAccessNumber, "44;02079460101; (toll free)", r));
  EXPECT_EQ(AccessNumberDisplay(r), u"02079460101 (toll free)");
  ASSERT_TRUE(Parses(ParseAccessNumber, "44;02079460101;(toll free)", r));
  EXPECT_EQ(AccessNumberDisplay(r), u"02079460101");
  ASSERT_TRUE(Parses(ParseAccessNumber, "420;123; (Praha \xE8\x61s)", r));
  EXPECT_EQ(AccessNumberDisplay(r), u"123 (Praha čas)");
  r.comment = Repeat('c', 100);  // wider than any table allows: still at most 87 characters
  EXPECT_EQ(AccessNumberDisplay(r).size(), kAccessNumberDisplayChars);
}

// The number ends where its comment opens. Where no blank stands before the "(", it ends at
// the "(" itself: one character before it, as for "0800 (x)", would drop a digit of
// "0800(24h)".
TEST(AccessNumberDialablePart, EndsBeforeTheFirstParenthesis) {
  const struct {
    std::u16string_view shown, number;
  } cases[] = {
      {u"0800 (x) 123", u"0800"},
      {u"12 (3", u"12"},
      {u"0800(24h)", u"0800"},
      {u"03023125101(Berlin)", u"03023125101"},
      {u"02079460101 (toll free)", u"02079460101"},  // as a list shows a number
      {u"0302312 (a (b)", u"0302312"},
      {u"0800 \t (x)", u"0800"},   // every blank before the comment goes
      {u"0800 555", u"0800 555"},  // no comment: the text as typed, blanks inside kept
      {u"0800 555 ", u"0800 555"},
      {u"(030) 23125101", u""},  // a text that begins with "(" holds no number
      {u" (x)", u""},
      {u"", u""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AccessNumberDialablePart(c.shown), c.number) << platform::Utf16ToUtf8(c.shown);
  }
}

// The programs' load (RecordTable::Load with the parser of the record kind) reads a short line
// through a window of the text around it, and falls back to the plain parser for anything
// unusual. Every line below is loaded that way, once at a file's start (read through the
// window) and once as its last line (read plainly), each time between lines of its kind, and
// must give exactly what the plain parser gives: the same records, the same error.
std::string Describe(const CountryRecord& r) {
  return std::to_string(r.id) + "|" + r.name.str() + "|" + std::to_string(r.dialingCode);
}
std::string Describe(const CountryCodeRecord& r) { return std::to_string(r.dialingCode); }
std::string Describe(const NetworkProviderRecord& r) {
  return std::to_string(r.operatorCode) + "|" + std::to_string(r.countryCode) + "|" +
         std::to_string(r.countryId);
}
std::string Describe(const CardProviderRecord& r) {
  return std::to_string(r.id) + "|" + r.stem.str() + "|" + r.displayName.str();
}
std::string Describe(const AccessNumberRecord& r) {
  return std::to_string(r.countryCode) + "|" + r.number.str() + "|" +
         (r.comment ? "(" + *r.comment + ")" : "-");
}

// The records a load leaves, then the error code (0 when none).
template <typename Record, typename... Parser>
std::vector<std::string> Loaded(MemoryFileSystem& files, Parser... parse) {
  RecordTable<Record> table;
  int code = 0;
  try {
    table.Load(files, u"\\t.dat", parse...);
  } catch (const CTableException& e) {
    code = e.code;
  }
  std::vector<std::string> out;
  for (const Record* r : table) out.push_back(Describe(*r));
  out.push_back("error " + std::to_string(code));
  return out;
}

template <typename Record>
void ExpectWindowedLoadsAsPlain(void (*plain)(std::string_view, Record&), const std::string& ok,
                                const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    // A ")" and a digit behind the line end, which a search past it would take.
    const std::string filler = ok + "\r\n" + ok + " (x)9\r\n" + ok + "\r\n" + ok + "\r\n";
    for (const std::string& text :
         {line + "\r\n" + filler, filler + line, filler + line + "\r\n", line + "\r" + filler}) {
      MemoryFileSystem files;
      PutTable(files, u"\\t.dat", text);
      EXPECT_EQ(Loaded<Record>(files), Loaded<Record>(files, plain)) << "line: " << line;
    }
  }
}

// Lines of every length up to two windows: through the window, at its edges, and past them.
std::vector<std::string> OfEveryLength(const std::string& head, char fill,
                                       const std::string& tail) {
  std::vector<std::string> lines;
  for (size_t n = 0; head.size() + n + tail.size() <= 40; ++n) {
    lines.push_back(head + std::string(n, fill) + tail);
  }
  return lines;
}

TEST(RecordTable, WindowedLoadOfNetworksIsThePlainParse) {
  std::vector<std::string> lines = {
      "26201;49;",      "26201;49",
      "310010;1;x",     " 23415; 44;",
      "-5;+7;",         "26201 49;",
      "26201 ;49;",     "26201;;",
      ";49;",           "abc;49;",
      "26201;",         "",
      "1;2;3;4",        "12345678;87654321;",
      "123456789;1;",   "1;123456789;",
      "4294967297;1;",  "1;4294967297",
      "26201;49;;;;;;", "26201;4\xB5;",
      "23410;44;826",   "23410;44;826;",
      "23410;44;x826",  "23410;44;70000",
      "23410;44; 826",  "23410;44;-1",
      "2620\xB5;49;",   "26201;49:",
      "0;0;",           "00000001;00000002;",
  };
  const std::string digits = "987654321098";
  for (size_t width = 1; width <= digits.size(); ++width) {
    const std::string number = digits.substr(digits.size() - width);
    for (const char* front : {"", " ", "-"}) {
      for (const char* tail : {"", ";", ";;", ":", "\xB5"}) {
        lines.push_back(front + number + ";7" + tail);
        lines.push_back("1;" + std::string(front) + number + tail);
        lines.push_back("1234567;" + std::string(front) + number + tail);
      }
    }
  }
  // The three numbers read together: operator codes of the widths around a word's, dialing
  // codes and country ids of the widths around four digits (an id of none, of zeros, one
  // wider than 16 bits), the line ending behind either number or with a ";".
  for (const char* op : {"1", "23410", "12345678", "123456789"}) {
    for (size_t codeWidth = 1; codeWidth <= 6; ++codeWidth) {
      const std::string code = digits.substr(0, codeWidth);
      lines.push_back(op + (";" + code));
      for (const char* id : {"", "8", "0000", "0042", "9999", "10000", "65535", "65536"}) {
        lines.push_back(op + (";" + code + ";" + id));
        lines.push_back(op + (";" + code + ";" + id + ";"));
      }
    }
  }
  for (const auto& l : OfEveryLength("1;", '2', "")) lines.push_back(l);
  for (const auto& l : OfEveryLength("", '3', ";4;")) lines.push_back(l);
  for (const auto& l : OfEveryLength("1;2;", '5', "")) lines.push_back(l);
  ExpectWindowedLoadsAsPlain(ParseNetworkProvider, "26201;49;", lines);
}

TEST(RecordTable, WindowedLoadOfAccessNumbersIsThePlainParse) {
  std::vector<std::string> lines = {
      "44;08081570101; (toll free)",
      "44;08081570101;",
      "44;08081570101;(toll free)",
      "44;0808;\t(tab)",
      "44;0808;ignored (remark) tail",
      "44;0808; x (late)",
      "44;0808; ()",
      "44;0808; (a;b) (c)",
      "44;0808; ",
      "1;" + Repeat('5', 19) + ";",
      "1;" + Repeat('5', 20) + ";",
      "44;0808; (toll free",
      "44;0808",
      "",
      ";;",
      "x;1;",
      " 44;1;",
      "70000;1;",
      "123456789;1;",
      "44;0808;  (two blanks)",
      "44;0808;\t\t(x)",
      "44;0808; ((x))",
      "44;0808; (x",
      "4;;; (c)",
  };
  for (const auto& l : OfEveryLength("44;", '5', ";")) lines.push_back(l);
  for (const auto& l : OfEveryLength("44;5; (", 'c', ")")) lines.push_back(l);
  for (const auto& l : OfEveryLength("44;5;", 'x', " (c)")) lines.push_back(l);
  ExpectWindowedLoadsAsPlain(ParseAccessNumber, "49;0301234567;", lines);
}

TEST(RecordTable, WindowedLoadOfCountriesIsThePlainParse) {
  std::vector<std::string> lines = {
      "4;Afghanistan;93",
      "826;United Kingdom;44;more;text",
      "  12; Algeria ; 213x",
      "x;Nowhere;",
      "70000;Wrapped;1",
      "1;" + Repeat('n', 31) + ";7",
      "1;" + Repeat('n', 32) + ";7",
      "4;Afghanistan",
      "4 Afghanistan 93",
      "",
      "4;A;",
      "4;A;123456789",
      "4;A;-1",
      "4;A; 7",
  };
  for (const auto& l : OfEveryLength("7;", 'n', ";49")) lines.push_back(l);
  ExpectWindowedLoadsAsPlain(ParseCountry, "276;Germany;49", lines);
  ExpectWindowedLoadsAsPlain(ParseCountryCode, "276;Germany;49", lines);
}

TEST(RecordTable, WindowedLoadOfCardProvidersIsThePlainParse) {
  std::vector<std::string> lines = {
      "1;globalink;GlobaLink World Card",
      "2;orbitel;Orbitel; Traveller;",
      "3;nv;",
      "5;globalink",
      "7;..;Evil",
      "7;a/b;Evil",
      "",
  };
  for (const auto& l : OfEveryLength("4;s;", 'd', "")) lines.push_back(l);
  ExpectWindowedLoadsAsPlain(ParseCardProvider, "2;nordvox;NordVox", lines);
}

// A small set of tables, loaded the way the programs load them.
class Lookups : public ::testing::Test {
 protected:
  void SetUp() override {
    schema::Write(registry, schema::kInstallDir, u"\\Program Files\\Orvane\\Zorvex");
    PutTable(files, Dir(u"country.dat"),
             "840;United States;1\r\n124;Canada;1\r\n826;United Kingdom;44\r\n"
             "124;Canada again;2\r\n");
    PutTable(files, Dir(u"providers.dat"), "0;99;\r\n23415;44;\r\n310010;1;840\r\n23415;7;\r\n");
    PutTable(files, Dir(u"manufacturers.dat"), "1;alpha;Alpha Card\r\n2;beta;Beta; Card\r\n");
    PutTable(files, Dir(u"alpha.dat"), "44;0207; (London)\r\n1;2125550101;\r\n44;0161;\r\n");
    PutTable(files, Dir(u"beta.dat"), "49;030;\r\n");
  }
  static std::u16string Dir(std::u16string_view name) {
    return u"\\Program Files\\Orvane\\Zorvex\\" + std::u16string(name);
  }
  platform::MemoryRegistry registry;
  MemoryFileSystem files;
  ReferenceTables tables;
};

TEST_F(Lookups, Countries) {
  tables.EnsureCountries(files, registry);
  ASSERT_EQ(tables.countries.size(), 4u);
  ASSERT_NE(FindCountry(tables.countries, 124), nullptr);
  EXPECT_EQ(FindCountry(tables.countries, 124)->name.view(), "Canada");  // the first match
  EXPECT_EQ(FindCountry(tables.countries, 7), nullptr);
  EXPECT_EQ(CountryDialingCode(tables.countries, 826), 44);
  EXPECT_EQ(CountryDialingCode(tables.countries, 7), 0);
  EXPECT_EQ(CountryDialingCode(tables.countries, 0x10000 + 826), 0);  // ids are not cut to 16 bits

  std::vector<std::string_view> sharing;
  for (const CountryRecord* c : CountriesWithDialingCode(tables.countries, 1)) {
    sharing.push_back(c->name.view());
  }
  EXPECT_EQ(sharing, (std::vector<std::string_view>{"United States", "Canada"}));
  EXPECT_TRUE(CountriesWithDialingCode(tables.countries, 33).empty());
}

TEST_F(Lookups, NetworkCountry) {
  tables.EnsureNetworks(files, registry);
  EXPECT_EQ(NetworkCountryCode(tables.networks, 23415), 44);  // the first of two
  EXPECT_EQ(NetworkCountryCode(tables.networks, 310010), 1);
  EXPECT_EQ(NetworkCountryCode(tables.networks, 31001), 0);
  EXPECT_EQ(NetworkCountryCode(tables.networks, 0), 0);  // no network, even if listed
  ASSERT_NE(FindNetwork(tables.networks, 310010), nullptr);
  EXPECT_EQ(FindNetwork(tables.networks, 310010)->countryId, 840);
  EXPECT_EQ(FindNetwork(tables.networks, 23415)->countryId, 0);
  EXPECT_EQ(FindNetwork(tables.networks, 0), nullptr);
}

TEST_F(Lookups, CardProviderAndItsAccessNumbers) {
  tables.EnsureCardProviders(files, registry);
  EXPECT_EQ(FindCardProvider(tables.cardProviders, 3), nullptr);
  const CardProviderRecord* alpha = FindCardProvider(tables.cardProviders, 1);
  const CardProviderRecord* beta = FindCardProvider(tables.cardProviders, 2);
  ASSERT_TRUE(alpha && beta);
  EXPECT_EQ(beta->displayName.view(), "Beta; Card");
  EXPECT_EQ(AccessNumberFilePath(registry, *alpha), Dir(u"alpha.dat"));
  EXPECT_EQ(AccessNumberFilePath(u"\\Service\\Dir\\", *alpha), u"\\Service\\Dir\\alpha.dat");

  tables.EnsureAccessNumbers(files, registry, *alpha);
  std::vector<std::u16string> shown;
  for (const AccessNumberRecord* n : AccessNumbersFor(tables.accessNumbers, 44)) {
    shown.push_back(AccessNumberDisplay(*n));
  }
  EXPECT_EQ(shown, (std::vector<std::u16string>{u"0207 (London)", u"0161"}));  // file order
  EXPECT_TRUE(AccessNumbersFor(tables.accessNumbers, 49).empty());

  tables.EnsureAccessNumbers(files, registry, *beta);  // the table follows the provider
  ASSERT_EQ(AccessNumbersFor(tables.accessNumbers, 49).size(), 1u);
  EXPECT_TRUE(AccessNumbersFor(tables.accessNumbers, 44).empty());
}

TEST_F(Lookups, TablesLoadOnceAndKeepAPartialLoad) {
  PutTable(files, Dir(u"country.dat"), "4;Afghanistan;93\r\n8 Albania 355\r\n12;Algeria;213\r\n");
  EXPECT_THROW(tables.EnsureCountries(files, registry), CTableException);
  ASSERT_EQ(tables.countries.size(), 1u);
  // A table that holds records is not read again, even after a failed load; the failure is
  // remembered for those that must not decide on part of the table.
  tables.EnsureCountries(files, registry);
  EXPECT_EQ(files.ReadCount(Dir(u"country.dat")), 1);
  EXPECT_EQ(tables.countries.size(), 1u);
  ASSERT_TRUE(tables.countriesError);
  EXPECT_EQ(tables.countriesError->code, kTableDataCorrupted);
  EXPECT_EQ(tables.countriesError->path, Dir(u"country.dat"));
  // After a data update the tables are dropped and read anew.
  PutTable(files, Dir(u"country.dat"), "4;Afghanistan;93\r\n8;Albania;355\r\n");
  tables.Clear();
  tables.EnsureCountries(files, registry);
  EXPECT_EQ(tables.countries.size(), 2u);
  EXPECT_FALSE(tables.countriesError);
}

}  // namespace
}  // namespace zorvex
