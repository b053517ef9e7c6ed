// A person's first set-up, with the real programs on a headless device and nothing but
// `zorvex-device ui`: a profile with its PIN on the General page, the card's access number and
// dialing sequence for calls abroad on the Card settings page, every call through the card on
// the Phone settings page, and OK. A dialed number then goes through the card in that order,
// and once the call is over no file of the device holds the PIN in plain text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/applet/applet_device.h"
#include "tests/support/read_all.h"

namespace zorvex {
namespace {

namespace fs = std::filesystem;
using test::ReadAll;
using test::WaitFor;

constexpr const char* kPin = "86420975";
constexpr const char* kAccount = "5550001";
// The shipped tables: GlobaLink (provider 1) and its first access number for Germany.
constexpr const char* kGermany = "276\t";
constexpr const char* kGlobaLink = "1\t";
constexpr const char* kBerlinAccess = "03023125101";

class SetUpCardProcessTest : public test::AppletDeviceTest {
 protected:
  // The list index of the record whose line in the installed table (as `zorvex-data dump` shows
  // it, fields split by tabs) starts with prefix.
  std::string IndexIn(const std::string& table, const std::string& prefix) {
    std::string lines = Single("zorvex-data", {"dump", (InstallDir() / table).string()});
    int index = 0;
    for (size_t at = 0; at < lines.size(); ++index) {
      size_t end = lines.find('\n', at);
      if (lines.compare(at, prefix.size(), prefix) == 0) return std::to_string(index);
      if (end == std::string::npos) break;
      at = end + 1;
    }
    ADD_FAILURE() << "no line " << prefix << " in " << table << ":\n" << lines;
    return "0";
  }
  // Files under the device root that hold the PIN as text (UTF-8 or UTF-16).
  std::vector<std::string> FilesWithThePin() {
    std::string wide;
    for (const char* c = kPin; *c; ++c) wide += std::string{*c, '\0'};
    std::vector<std::string> found;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root_, ec); it != fs::end(it);
         it.increment(ec)) {
      if (!it->is_regular_file(ec)) continue;
      std::string bytes = ReadAll(it->path());
      if (bytes.find(kPin) != std::string::npos || bytes.find(wide) != std::string::npos) {
        found.push_back(it->path().string());
      }
    }
    return found;
  }
};

TEST_F(SetUpCardProcessTest, ACardSetUpOnTheScreenCarriesTheNextCall) {
  MustRun("zorvex-device", {"create"});
  MustRun("zorvex-device", {"install", test::kPackage.string()});
  MustRun("zorvex-device", {"start"});
  started_ = true;
  const std::string germany = IndexIn("country.dat", kGermany);
  const std::string globalink = IndexIn("manufacturers.dat", kGlobaLink);

  auto [code, opened] = Tool("zorvex-device", {"settings"});
  ASSERT_EQ(code, 0) << opened << Logs();
  ASSERT_NE(opened.find("pid "), std::string::npos) << opened;
  settingsPid_ = std::atoi(opened.c_str() + opened.find("pid ") + 4);
  ASSERT_NO_FATAL_FAILURE(WaitForScreen({"tab[0]* \"General\"", "Button #1007 \"New...\""}));

  // General: calls taken over, a new profile with the PIN typed into its masked field.
  Ui({"click", "1001"});
  Ui({"click", "1007"});
  ASSERT_NO_FATAL_FAILURE(WaitForScreen({"\"Calling card profile\""}));
  Ui({"type", "1015", "Travel card"});
  Ui({"type", "1034", kAccount});
  Ui({"type", "1035", kPin});
  Ui({"select", "1044", globalink});
  Ui({"select", "1045", germany});
  EXPECT_EQ(Dump().find(kPin), std::string::npos) << "the PIN shows on the screen";
  Ui({"menu", "1"});
  ASSERT_TRUE(WaitFor(std::chrono::seconds(60), [&] {
    return Dump().find("\"Calling card profile\"") == std::string::npos;
  })) << Dump();

  // Card settings: in Germany, the sequence for international calls.
  Ui({"tab", "1"});
  ASSERT_NO_FATAL_FAILURE(WaitForScreen({"tab[1]* \"Card settings\"", "GlobaLink World Card"}));
  Ui({"select", "1008", germany});
  Ui({"click", "1018"});
  ASSERT_NO_FATAL_FAILURE(WaitForScreen({"\"Dialing sequence\""}));
  Ui({"select", "1003", "0"});  // the first access number offered for Germany
  Ui({"click", "1029"});        // access number
  Ui({"click", "1021"});        // wait...
  ASSERT_NO_FATAL_FAILURE(WaitForScreen({"\"Wait for\""}));
  Ui({"click", "1039"});  // a length of time: 2 seconds
  Ui({"click", "1"});
  ASSERT_NO_FATAL_FAILURE(WaitForScreen({"Wait for 2 seconds"}));
  Ui({"click", "1033"});  // account number
  Ui({"click", "1031"});  // PIN
  Ui({"click", "1032"});  // destination
  ASSERT_NO_FATAL_FAILURE(WaitForScreen({"Dial the destination number"}));
  Ui({"menu", "1"});
  ASSERT_TRUE(WaitFor(std::chrono::seconds(60), [&] {
    return Dump().find("\"Dialing sequence\"") == std::string::npos;
  })) << Dump();

  // Phone settings: every call through the card, without asking first.
  Ui({"tab", "2"});
  ASSERT_NO_FATAL_FAILURE(WaitForScreen({"tab[2]* \"Phone settings\""}));
  Ui({"click", "1023"});

  // OK saves and publishes; the control panel ends with the sheet.
  Ui({"click", "1"});
  ASSERT_TRUE(WaitFor(std::chrono::seconds(60), [&] { return ::kill(settingsPid_, 0) != 0; }))
      << Dump() << Logs();
  EXPECT_EQ(schema::Read(Registry(), schema::kEnable), 1u);
  EXPECT_EQ(schema::Read(Registry(), schema::kPhoneSettings), 2u);

  const std::string dialed = "+12125550142";
  std::string sequence =
      Single("zorvex-data", {"sequence", "encode", "access", "wait:2", "account", "pin", "dest"});
  std::string composed = Single(
      "zorvex-data", {"compose", "--kind", "international", "--sequence", sequence, "--access",
                      kBerlinAccess, "--account", kAccount, "--pin", kPin, "--dest", dialed});
  ASSERT_NE(composed.find(kPin), std::string::npos) << composed;
  ExpectCardCall(dialed, composed);

  // Once the phone is idle the calls leave the call log; nothing then keeps the PIN readable.
  std::vector<std::string> holding;
  EXPECT_TRUE(WaitFor(std::chrono::seconds(60),
                      [&] {
                        holding = FilesWithThePin();
                        return holding.empty();
                      }))
      << "the PIN in plain text in " << holding.front();
}

}  // namespace
}  // namespace zorvex
