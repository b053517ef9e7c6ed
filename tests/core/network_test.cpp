// Detecting the country of the mobile network through the cellular line.
#include "core/network.h"

#include <gtest/gtest.h>

#include <tuple>
#include <utility>

#include "core/record_parsers.h"
#include "core/registry_schema.h"
#include "platform/base/text.h"
#include "platform/files/memory_files.h"
#include "platform/registry/memory_registry.h"
#include "tests/support/fake_telephony.h"
#include "tests/support/table_fixture.h"

namespace zorvex {
namespace {

using platform::FakeLineDevice;
using platform::FakeTelephony;

// Path of the provider table that SetUp fills; the registry-based overloads further down reach
// this same path from an install directory of "\Zorvex".
constexpr std::u16string_view kProvidersPath = u"\\Zorvex\\providers.dat";

class Detect : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each row gives a numeric operator name and its dialing code. The second "23415" row (49)
    // checks that the first row wins, and the "0" row (99) checks that an empty name never looks
    // up code 0.
    test::PutTableRows(files, kProvidersPath,
                       {"23415;44;", "20801;33;", "310260;1;", "0;99;", "23415;49;"});
  }
  // The fixture's `networks` table lives across calls, so the provider table is read on the first
  // run only; `phone` is what each case replaces.
  int32_t Run() { return DetectNetworkCountryCode(phone, files, kProvidersPath, networks); }
  // Nothing stays open, and nothing was closed twice or left for the shutdown to close.
  void ExpectAllGivenBack() {
    EXPECT_EQ(phone.OpenApps(), 0u);
    EXPECT_EQ(phone.OpenLines(), 0u);
    EXPECT_EQ(phone.misuses, 0);
    EXPECT_EQ(phone.linesLeftAtShutdown, 0);
  }

  // Replaced with a fresh `FakeTelephony` in each loop case, so open counts and failure flags
  // never carry over from one case to the next.
  FakeTelephony phone;
  platform::MemoryFileSystem files;
  // Never cleared between cases, so it stays loaded after the first run;
  // TableLoadedOnceLineOpenedEveryTime counts the reads to show this.
  RecordTable<NetworkProviderRecord> networks;
};

TEST_F(Detect, OperatorCodeToCountry) {
  struct Case {
    const char* name;
    std::vector<FakeLineDevice> devices;
    std::optional<std::u16string> op;
    int32_t code;
    uint32_t openedDevice;  // UINT32_MAX: no line opened
  };
  const FakeLineDevice cell{u"Cellular Line"};
  const FakeLineDevice other{u"Modem"};
  // Each variant below is the cellular device with one fault switched on, so that only that one
  // step of the device scan fails.
  FakeLineDevice noVersion = cell;
  noVersion.failNegotiate = true;
  FakeLineDevice noProbe = cell;
  noProbe.failProbe = true;
  FakeLineDevice noCaps = cell;
  noCaps.failSecondCaps = true;
  FakeLineDevice small = cell;
  small.neededSize = 100;  // fits the probe, still asked again
  // Sentinel for `openedDevice` when no device name matches exactly and no line is opened at all.
  const uint32_t none = UINT32_MAX;
  // Opened ids show the scan order: with two matching lines the later one (id 2) is opened, and a
  // failing device after a good one leaves the good one chosen.
  const Case cases[] = {
      {"listed network", {other, cell}, u"23415", 44, 1},
      {"first row of a code wins", {cell}, u"23415", 44, 0},
      {"three-digit network code", {cell}, u"310260", 1, 0},
      {"number ends at a non-digit", {cell}, u"20801 Orange", 33, 0},
      {"unlisted network", {cell}, u"99999", 0, 0},
      {"empty numeric name: 0, the row for 0 is not consulted", {cell}, u"", 0, 0},
      {"name not starting with a digit", {cell}, u"-23415", 0, 0},
      {"number beyond 32 bits", {cell}, u"99999999999", 0, 0},
      {"operator query fails", {cell}, std::nullopt, 0, 0},
      {"two cellular lines: the higher id", {cell, other, cell, other}, u"23415", 44, 2},
      {"name differing in case is not taken",
       {FakeLineDevice{u"cellular line"}},
       u"23415",
       0,
       none},
      {"name with a trailing blank is not taken",
       {FakeLineDevice{u"Cellular Line "}},
       u"23415",
       0,
       none},
      {"no devices", {}, u"23415", 0, none},
      {"device without API version skipped", {cell, noVersion}, u"23415", 44, 0},
      {"device whose probe fails skipped", {cell, noProbe}, u"23415", 44, 0},
      {"device whose capabilities fail skipped", {cell, noCaps}, u"23415", 44, 0},
      {"capabilities that fit the probe", {small}, u"20801", 33, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    phone = FakeTelephony();
    phone.devices = c.devices;
    phone.operatorNumericName = c.op;
    // The detected code comes first; the device check and the resource check then cover failed
    // detections as well.
    EXPECT_EQ(Run(), c.code);
    EXPECT_EQ(phone.openedDevice, c.openedDevice);
    ExpectAllGivenBack();
  }
}

// Each failure stops detection before the operator is queried, yet every application and line
// already opened must still be closed exactly once.
TEST_F(Detect, EveryFailureGivesEverythingBack) {
  struct Case {
    const char* name;
    bool failInitialize, failOpen, failNegotiateExt;
  };
  const Case cases[] = {
      {"no line application", true, false, false},
      {"line cannot be opened", false, true, false},
      {"extension cannot be negotiated", false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    phone = FakeTelephony();
    phone.devices = {FakeLineDevice{u"Cellular Line"}};
    phone.operatorNumericName = u"23415";
    phone.failInitialize = c.failInitialize;
    phone.failOpen = c.failOpen;
    phone.failNegotiateExt = c.failNegotiateExt;
    EXPECT_EQ(Run(), 0);
    // A zero query count shows the failure was caught at its own step and did not just make the
    // operator query fail.
    EXPECT_EQ(phone.operatorQueries, 0);
    ExpectAllGivenBack();
  }
}

// The table is cached but the answer is not: the second run reads no file but initializes the line
// again and sees the new operator.
TEST_F(Detect, TableLoadedOnceLineOpenedEveryTime) {
  phone.devices = {FakeLineDevice{u"Cellular Line"}};
  phone.operatorNumericName = u"20801";
  EXPECT_EQ(Run(), 33);
  phone.operatorNumericName = u"23415";  // the phone moved: no cached answer
  EXPECT_EQ(Run(), 44);
  // One read across two runs shows the second run used the table loaded into `networks` by the
  // first.
  EXPECT_EQ(files.ReadCount(kProvidersPath), 1);
  EXPECT_EQ(phone.initializeCalls, 2);
  ExpectAllGivenBack();
}

// Table loading comes before any telephony call, so a missing file throws out of detection without
// opening a line.
TEST_F(Detect, MissingTableEscapesBeforeAnyLineIsOpened) {
  files.RemoveFile(kProvidersPath);
  phone.devices = {FakeLineDevice{u"Cellular Line"}};
  phone.operatorNumericName = u"23415";
  try {
    Run();
    FAIL() << "no table error";
  } catch (const CTableException& e) {
    // Both the code and the path are checked, so the caller can tell which table could not be
    // opened.
    EXPECT_EQ(e.code, kTableCannotOpen);
    EXPECT_EQ(e.path, kProvidersPath);
  }
  EXPECT_EQ(phone.initializeCalls, 0);
}

// The registry's install directory joined with the table's name must give kProvidersPath, the file
// SetUp filled; "310260" then maps to 1.
TEST_F(Detect, ThroughTheProgramsTablesAndInstallDir) {
  platform::MemoryRegistry reg;
  schema::Write(reg, schema::kInstallDir, u"\\Zorvex");
  ReferenceTables tables;
  phone.devices = {FakeLineDevice{u"Cellular Line"}};
  phone.operatorNumericName = u"310260";
  EXPECT_EQ(DetectNetworkCountryCode(phone, files, reg, tables), 1);
  // All five rows are kept, including the duplicate "23415" and the "0" row, so only the lookup
  // decides which row counts.
  EXPECT_EQ(tables.networks.size(), 5u);
}

// The country a detected network selects: its own when the network table names it, so that
// Detect and the lists preselected from the network agree; only where the table names none (or
// names one the country table does not list with that code) the rule of the caller decides
// among the countries that share the dialing code.
TEST(CountryOfNetwork, TheNetworksOwnCountryBeforeTheSharedCodeRule) {
  platform::MemoryFileSystem files;
  // Several countries share codes 44, 1 and 7. The order in the file is what the First and Last
  // rules pick by, for example 831 before 826 for 44.
  test::PutTableRows(
      files, u"\\country.dat",
      {"831;Guernsey;44", "826;United Kingdom;44", "16;American Samoa;1", "840;United States;1",
       "850;Virgin Islands, U.S.;1", "398;Kazakhstan;7", "643;Russian Federation;7"});
  RecordTable<CountryRecord> countries;
  countries.Load(files, u"\\country.dat");
  struct Case {
    const char* network;
    DetectedNetwork detected;
    uint16_t first, last;  // the id chosen by each rule; 0: none
  } cases[] = {
      {"23410", {44, 826}, 826, 826},
      {"310260", {1, 840}, 840, 840},
      {"25001", {7, 643}, 643, 643},
      {"no country named", {44, 0}, 831, 826},
      {"a country not listed", {1, 124}, 16, 850},
      {"a country of another code", {7, 826}, 398, 643},
      {"a code no country has", {33, 250}, 0, 0},
      {"nothing detected", {0, 826}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.network);
    // Every case runs under both rules. Where the network's own country is valid both give the
    // same id; otherwise they pick the first and last country of that code.
    for (auto [rule, want] :
         {std::pair{SharedCodeRule::First, c.first}, std::pair{SharedCodeRule::Last, c.last}}) {
      const CountryRecord* chosen = CountryOfNetwork(countries, c.detected, rule);
      // A null result counts as id 0, which is the "none" of each case.
      EXPECT_EQ(chosen ? chosen->id : 0, want);
    }
  }
}

// The location lists' preselection: a stored country wins whatever was detected; without one,
// the network's country, of several sharing its code the last.
TEST(PreselectedCountryId, TheStoredCountryElseTheNetworks) {
  platform::MemoryFileSystem files;
  // The table has no country 831 of its own under code 1, so {1, 0} has to fall back to the last
  // country with code 1, 850.
  test::PutTableRows(files, u"\\country.dat",
                     {"831;Guernsey;44", "826;United Kingdom;44", "16;American Samoa;1",
                      "850;Virgin Islands, U.S.;1", "276;Germany;49"});
  RecordTable<CountryRecord> countries;
  countries.Load(files, u"\\country.dat");
  struct Case {
    const char* name;
    uint32_t stored;
    DetectedNetwork detected;
    uint32_t chosen;
  } cases[] = {
      {"stored, network elsewhere", 276, {44, 826}, 276},
      {"stored, nothing detected", 276, {0, 0}, 276},
      {"stored, not in the table", 999, {44, 826}, 999},
      {"the network's own country", 0, {44, 831}, 831},
      {"of a shared code, the last", 0, {1, 0}, 850},
      {"nothing stored or detected", 0, {0, 0}, 0},
      {"a code no country has", 0, {33, 250}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A stored id is returned even when the table lacks it (999); only a stored 0 lets the
    // detected network decide.
    EXPECT_EQ(PreselectedCountryId(countries, c.stored, c.detected), c.chosen);
  }
}

TEST_F(Detect, TheNetworkTableNamesTheNetworksCountry) {
  platform::MemoryRegistry reg;
  schema::Write(reg, schema::kInstallDir, u"\\Zorvex");
  // Replaces SetUp's rows. The third column is the network's country id; an empty one, as for
  // "23403", gives countryId 0 while keeping the dialing code.
  test::PutTableRows(files, kProvidersPath, {"23403;44;", "23410;44;826"});
  ReferenceTables tables;
  phone.devices = {FakeLineDevice{u"Cellular Line"}};
  for (auto [op, code, id] : {std::tuple{u"23410", 44, 826u}, std::tuple{u"23403", 44, 0u},
                              std::tuple{u"99999", 0, 0u}}) {
    phone.operatorNumericName = op;
    // A fresh ReferenceTables forces these rows to be loaded; the unlisted "99999" gives both
    // fields 0.
    DetectedNetwork network = DetectNetwork(phone, files, reg, tables);
    EXPECT_EQ(network.dialingCode, code) << platform::Utf16ToUtf8(op);
    EXPECT_EQ(network.countryId, id) << platform::Utf16ToUtf8(op);
  }
  ExpectAllGivenBack();
}

TEST(CellularLine, OpensTheWayThePhoneExpectsAndClosesOnce) {
  FakeTelephony phone;
  phone.devices = {FakeLineDevice{u"Modem"}, FakeLineDevice{u"Cellular Line"}};
  phone.operatorNumericName = u"23415";
  {
    CellularLine line(phone);
    // Construction alone touches no telephony state; initialisation happens only inside Open.
    EXPECT_FALSE(line.initialised());
    ASSERT_TRUE(line.Open());
    EXPECT_TRUE(line.initialised());
    EXPECT_EQ(phone.appName, u"Orvane Line");
    EXPECT_EQ(line.deviceCount(), 2u);
    // The Modem at id 0 is passed over for the exact "Cellular Line" name at id 1.
    EXPECT_EQ(line.deviceId(), 1);
    EXPECT_EQ(line.apiVersion(), platform::kLineApiVersion2_0);
    EXPECT_EQ(line.extVersion(), platform::kLineExtVersion2_0);
    EXPECT_EQ(phone.openedApiVersion, platform::kLineApiVersion2_0);
    EXPECT_EQ(phone.openedPrivileges, platform::kLinePrivilegeOwner);
    EXPECT_EQ(phone.openedMediaModes, platform::kLineMediaDataModem);
    EXPECT_EQ(line.GetOperatorNumber(), 23415);
    EXPECT_EQ(phone.OpenLines(), 1u);
    // Close gives back the line and the application; the second Close and the destructor must then
    // find nothing left, or `misuses` would count it.
    line.Close();
    EXPECT_EQ(phone.OpenApps(), 0u);
    line.Close();  // nothing left to close
  }                // nor at destruction
  EXPECT_EQ(phone.misuses, 0);
  EXPECT_EQ(phone.linesLeftAtShutdown, 0);

  // Destruction alone gives the line back.
  {
    CellularLine line(phone);
    // An open line left to the destructor must be closed there rather than counted in
    // `linesLeftAtShutdown`.
    ASSERT_TRUE(line.Open());
  }
  EXPECT_EQ(phone.OpenApps(), 0u);
  EXPECT_EQ(phone.OpenLines(), 0u);
  EXPECT_EQ(phone.misuses, 0);
  EXPECT_EQ(phone.linesLeftAtShutdown, 0);
}

}  // namespace
}  // namespace zorvex
