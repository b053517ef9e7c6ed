// Classification of a dialed number against the country table, and the kind of call.
#include <gtest/gtest.h>

#include "core/dialing.h"
#include "core/record_parsers.h"
#include "core/records.h"
#include "platform/base/text.h"
#include "platform/files/memory_files.h"
#include "tests/support/table_fixture.h"

namespace zorvex {
namespace {

using test::PutTableRows;

constexpr std::u16string_view kCountryPath = u"\\Zorvex\\country.dat";

// The longer codes come first in the file, so a match is not simply the last or first row.
const std::vector<std::string> kCountries = {
    "60;Bermuda;1441",
    "840;United States;1",
    "124;Canada;1",
    "250;France;33",
    "826;United Kingdom;44",
    "831;Guernsey;441",
    "832;Jersey;44;rest ignored",
    "504;Morocco;212",
    "276;Germany;49",
};

TEST(InternationalPrefix, PlusAndDoubleZeroEverywhereAndOneOneOnlyAtHomeOne) {
  struct Case {
    uint32_t home;
    std::u16string_view number;
    std::u16string_view stripped;  // the number itself when it has no international prefix
  };
  const Case cases[] = {
      {44, u"+442079460000", u"442079460000"},
      {44, u"00331234", u"331234"},
      {44, u"01214960000", u"01214960000"},  // Birmingham, not Morocco
      {44, u"01134960000", u"01134960000"},  // Leeds
      {44, u"011441234", u"011441234"},
      {33, u"0112345678", u"0112345678"},  // Paris
      {33, u"0044207946", u"44207946"},
      {49, u"0101234", u"0101234"},
      {49, u"+", u""},
      {1, u"011442079460000", u"442079460000"},  // all three characters
      {1, u"00442079460000", u"442079460000"},
      {1, u"+12125550100", u"12125550100"},
      {1, u"0123", u"0123"},
      {1, u"01", u"01"},
      {0, u"011441234", u"011441234"},  // no home known: 011 is not taken
      {44, u"0", u"0"},
      {44, u"", u""},
      {44, u" +44", u" +44"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.home << " " << platform::Utf16ToUtf8(c.number));
    EXPECT_EQ(HasInternationalPrefix(c.number, c.home), c.stripped != c.number);
    EXPECT_EQ(StripInternationalPrefix(c.number, c.home), c.stripped);
  }
}

class Classify : public ::testing::Test {
 protected:
  void SetUp() override { PutTableRows(files, kCountryPath, kCountries); }

  // The call-time dialog's flavour, loading through a counting loader.
  uint32_t Dialog(std::u16string_view number, uint32_t home) {
    return ClassifyDestination(number, home, countries, Loader(), TableErrorRule::ReturnDefault);
  }
  uint32_t Service(std::u16string_view number, uint32_t home) {
    return ClassifyDestination(number, home, countries, Loader(), TableErrorRule::MatchLoaded);
  }
  std::function<void()> Loader() {
    return [this] {
      ++loads;
      if (countries.empty()) countries.Load(files, kCountryPath, ParseCountry);
    };
  }

  platform::MemoryFileSystem files;
  RecordTable<CountryRecord> countries;
  int loads = 0;
};

TEST_F(Classify, LongestPrefixAfterTheInternationalPrefix) {
  struct Case {
    std::u16string_view number;
    uint32_t code;
  };
  const Case cases[] = {
      {u"+442079460123", 44},
      {u"+441481555", 441},  // the longer code wins
      {u"+14415550100", 1441},
      {u"+15550100", 1},
      {u"0033123456", 33},
      {u"011447700900", 49},  // 011 is no prefix at home 49: a national number
      {u"+999123", 0},
      {u"+", 0},
      {u"+4", 0},
      {u"+44 20", 44},
      {u"+4 4", 0},
      {u"+1441", 1441},  // digits end with the code
      {u"+0441", 0},     // "441" is not the text of the first digits "0441"
      {u"00044", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(platform::Utf16ToUtf8(c.number));
    EXPECT_EQ(Dialog(c.number, 49), c.code);
    EXPECT_EQ(Service(c.number, 49), c.code);
  }
  EXPECT_EQ(files.ReadCount(kCountryPath), 1);  // loaded once, kept
}

// The same numbers classified at four homes: national ones are the home's, international ones
// the country after the prefix in force there.
TEST_F(Classify, NationalAndInternationalNumbersPerHome) {
  struct Case {
    uint32_t home;
    std::u16string_view number;
    uint32_t code;
  };
  const Case cases[] = {
      {44, u"01214960000", 44},    {44, u"01134960000", 44},    {44, u"00442079460000", 44},
      {44, u"0033140000000", 33},  {44, u"011441234", 44},      {33, u"0140000000", 33},
      {33, u"0112345678", 33},     {33, u"00442079460000", 44}, {49, u"01214960000", 49},
      {49, u"00442079460000", 44}, {49, u"+212522000000", 212}, {1, u"011442079460000", 44},
      {1, u"01133140000000", 33},  {1, u"00442079460000", 44},  {1, u"+14415550100", 1441},
      {1, u"2125550100", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.home << " " << platform::Utf16ToUtf8(c.number));
    EXPECT_EQ(Dialog(c.number, c.home), c.code);
    EXPECT_EQ(Service(c.number, c.home), c.code);
    // The kind of call follows: a national number is a local call at home.
    EXPECT_EQ(ChooseCallKind(c.home, c.home, Dialog(c.number, c.home)).kind,
              c.code == c.home ? CallKind::Local : CallKind::International);
  }
}

TEST_F(Classify, NumberWithoutPrefixIsTheDefaultsWithoutTouchingTheTable) {
  files.RemoveFile(kCountryPath);  // would fail if anything tried to read it
  for (auto number : {u"02079460123", u"5550100", u"", u"1441555", u"01214960000"}) {
    EXPECT_EQ(Dialog(number, 44), 44u);
    EXPECT_EQ(Service(number, 44), 44u);
  }
  EXPECT_EQ(loads, 0);
  EXPECT_EQ(files.TotalReads(), 0);
}

TEST_F(Classify, TableErrorsPerCaller) {
  // Missing file: the dialog falls back to the default, the service finds nothing.
  files.RemoveFile(kCountryPath);
  EXPECT_EQ(Dialog(u"+44123", 33), 33u);
  EXPECT_EQ(Service(u"+44123", 33), 0u);
  EXPECT_EQ(loads, 2);  // the empty table is tried again at every classification

  // A bad line in the middle: the dialog still answers the default, the service matches the
  // rows read before it.
  PutTableRows(files, kCountryPath, {"826;United Kingdom;44", "bad line", "250;France;33"});
  EXPECT_EQ(Dialog(u"+44123", 49), 49u);
  ASSERT_EQ(countries.size(), 1u);
  EXPECT_EQ(Service(u"+44123", 49), 44u);
  EXPECT_EQ(Service(u"+33123", 49), 0u);
  EXPECT_EQ(files.ReadCount(kCountryPath), 1);  // a partial table is kept, not reloaded
}

TEST_F(Classify, CodesFollowTheTableWhenItIsReloaded) {
  EXPECT_EQ(Dialog(u"+442079460123", 49), 44u);
  countries.Clear();
  PutTableRows(files, kCountryPath, {"250;France;33", "60;Bermuda;1441"});
  EXPECT_EQ(Dialog(u"+442079460123", 49), 0u);  // 44 is gone with its rows
  EXPECT_EQ(Dialog(u"+14415550100", 49), 1441u);
  EXPECT_EQ(Dialog(u"+15550100", 49), 0u);
}

TEST(ClassifyReducedTable, TheServicesCodeOnlyRecordsMatchTheSame) {
  platform::MemoryFileSystem files;
  PutTableRows(files, kCountryPath, kCountries);
  RecordTable<CountryCodeRecord> codes;
  auto load = [&] {
    if (codes.empty()) codes.Load(files, kCountryPath, ParseCountryCode);
  };
  EXPECT_EQ(ClassifyDestination(u"+14415550100", 44, codes, load, TableErrorRule::MatchLoaded),
            1441u);
  EXPECT_EQ(ClassifyDestination(u"00441481", 44, codes, load, TableErrorRule::MatchLoaded), 441u);
}

TEST(ChooseCallKind, HomeLocationAndDestination) {
  struct Case {
    uint32_t home, location, dest;
    CallKind kind;
    CallLabel label;
    std::u16string_view text;
  };
  const Case cases[] = {
      {44, 44, 44, CallKind::Local, CallLabel::Local, u"Local call"},
      {44, 33, 44, CallKind::Local, CallLabel::Home, u"Home call"},
      {44, 44, 33, CallKind::International, CallLabel::International, u"International call"},
      {44, 33, 33, CallKind::International, CallLabel::International, u"International call"},
      {44, 44, 0, CallKind::International, CallLabel::International, u"International call"},
      {0, 0, 0, CallKind::Local, CallLabel::Local, u"Local call"},  // nothing known: all equal
      {0, 44, 0, CallKind::Local, CallLabel::Home, u"Home call"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.home << "/" << c.location << "/" << c.dest);
    CallKindChoice choice = ChooseCallKind(c.home, c.location, c.dest);
    EXPECT_EQ(choice.kind, c.kind);
    EXPECT_EQ(choice.label, c.label);
    EXPECT_EQ(choice.text, c.text);
  }
}

// A destination of unknown country is never taken for a domestic call, wherever the phone is;
// the label a domestic call would have depends on the location alone.
TEST(ChooseCallKind, AnUnknownCountryIsInternational) {
  struct Case {
    uint32_t location;
    CallLabel domestic;
  };
  for (const Case& c :
       {Case{44, CallLabel::Local}, Case{33, CallLabel::Home}, Case{0, CallLabel::Home}}) {
    SCOPED_TRACE(c.location);
    CallKindChoice choice = ChooseCallKind(44, c.location, std::optional<uint32_t>());
    EXPECT_EQ(choice.kind, CallKind::International);
    EXPECT_EQ(choice.label, CallLabel::International);
    EXPECT_EQ(choice.text, u"International call");
    EXPECT_EQ(DomesticLabel(44, c.location), c.domestic);
  }
  EXPECT_EQ(ChooseCallKind(44, 33, std::optional<uint32_t>(44)).label, CallLabel::Home);
}

}  // namespace
}  // namespace zorvex
