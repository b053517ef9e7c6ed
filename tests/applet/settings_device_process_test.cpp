// The settings with the real programs on a headless device, driven only through
// `zorvex-device ui`: what the sheet's OK keeps when the Card settings page has no location
// chosen, what the sequence editor keeps of an access number typed with a comment, which
// country Detect takes from the network, and a second opening that brings the sheet before
// the phone application.
#include <gtest/gtest.h>
#include <signal.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/process/process.h"
#include "tests/applet/applet_device.h"

namespace zorvex {
namespace {

namespace fs = std::filesystem;
using test::WaitFor;

class SettingsDeviceTest : public test::AppletDeviceTest {
 protected:
  void TearDown() override {
    if (phoneApp_) phoneApp_->Terminate(-1);
    AppletDeviceTest::TearDown();
  }

  // A device with Zorvex installed and a selected profile "Travel card" of GlobaLink (1), at
  // home in Germany (276).
  void InstallWithProfile() {
    MustRun("zorvex-device", {"create"});
    MustRun("zorvex-device", {"install", test::kPackage.string()});
    MustRun("zorvex-data", {"profiles", "add", "--name", "Travel card", "--account", "5550001",
                            "--provider", "1", "--home-country", "276", "--pin", "4711"});
  }
  void OpenSettings() {
    auto [code, opened] = Tool("zorvex-device", {"settings"});
    ASSERT_EQ(code, 0) << opened << Logs();
    ASSERT_NE(opened.find("settings: open (pid "), std::string::npos) << opened;
    settingsPid_ = std::atoi(opened.c_str() + opened.find("pid ") + 4);
    ASSERT_NO_FATAL_FAILURE(WaitForScreen({"tab[0]* \"General\""}));
  }
  // The Card settings tab, every message box it shows answered; the last message's text.
  std::string OpenCardSettings() {
    Ui({"tab", "1"});
    std::string dump, told;
    bool ready = WaitFor(std::chrono::seconds(120), [&] {
      dump = Dump();
      if (dump.find("[message box") != std::string::npos) {
        told = dump;
        Tool("zorvex-device", {"ui", "click", "1"});
        return false;
      }
      return dump.find("tab[1]* \"Card settings\"") != std::string::npos;
    });
    EXPECT_TRUE(ready) << dump << Logs();
    return told;
  }
  // OK of the sheet; the control panel ends with it.
  void OkTheSheet() {
    Ui({"click", "1"});
    ASSERT_TRUE(WaitFor(std::chrono::seconds(60), [&] { return ::kill(settingsPid_, 0) != 0; }))
        << Dump() << Logs();
  }
  // The text of the selected item of list or combo box id, as the dump lists its items.
  std::string Selected(int id) {
    std::istringstream lines(Tool("zorvex-device", {"ui", "dump", "--all"}).second);
    std::string line;
    const std::string control = " #" + std::to_string(id) + " ";
    bool inList = false;
    while (std::getline(lines, line)) {
      if (line.find(control) != std::string::npos) {
        inList = true;
      } else if (inList && line.find("]* \"") != std::string::npos) {
        size_t open = line.find("]* \"") + 4;
        return line.substr(open, line.find('"', open) - open);
      } else if (inList && line.find("    [") == std::string::npos) {
        inList = false;
      }
    }
    return "";
  }
  // The dump's line of the top-level window with that title.
  std::string WindowLine(const std::string& title) {
    std::istringstream lines(Dump());
    std::string line;
    while (std::getline(lines, line)) {
      if (line.rfind("Dialog \"" + title + "\"", 0) == 0) return line;
    }
    return "";
  }
  // The phone application, started as the device's newest window.
  void StartPhoneApp() {
    if (phoneApp_) phoneApp_->Terminate(-1);
    std::string error;
    phoneApp_ = platform::SpawnHostProgram(
        test::kBin / "zorvex-phone-app", {},
        {"ZORVEX_DEVICE=" + root_.string(), "ZORVEX_UI=headless"},
        dir_ / ("phone-app-" + std::to_string(++phoneApps_) + ".out"), &error);
    ASSERT_TRUE(phoneApp_) << error;
    std::string line;
    ASSERT_TRUE(WaitFor(std::chrono::seconds(60), [&] {
      line = WindowLine("Phone");
      return line.find("foreground") != std::string::npos;
    })) << Dump();
  }

 private:
  std::unique_ptr<platform::Process> phoneApp_;
  int phoneApps_ = 0;
};

// A stored location (the United Kingdom), then OK on a Card settings page whose list has nothing
// chosen: the country table cannot be read, or the stored id is not in it. "CurrentLocation"
// stays, and the card stays published for the call-time dialog.
TEST_F(SettingsDeviceTest, OkWithoutAChosenLocationKeepsTheStoredOneAndTheCard) {
  InstallWithProfile();
  MustRun("zorvex-data", {"publish", "--location", "826"});
  ASSERT_EQ(schema::Read(Registry(), schema::kName), u"Travel card");

  const fs::path countries = InstallDir() / "country.dat";
  const fs::path away = dir_ / "country.dat";
  fs::rename(countries, away);
  OpenSettings();
  std::string told = OpenCardSettings();
  EXPECT_NE(told.find("Unable to open file !"), std::string::npos) << told;
  OkTheSheet();
  EXPECT_EQ(schema::Read(Registry(), schema::kCurrentLocation), 826u);
  EXPECT_EQ(schema::Read(Registry(), schema::kName), u"Travel card");

  fs::rename(away, countries);
  schema::Write(Registry(), schema::kCurrentLocation, 999);  // no country has this id
  OpenSettings();
  OpenCardSettings();
  EXPECT_EQ(Selected(1008), "");
  OkTheSheet();
  EXPECT_EQ(schema::Read(Registry(), schema::kCurrentLocation), 999u);
  EXPECT_EQ(schema::Read(Registry(), schema::kName), u"Travel card");
}

// An access number typed with a comment keeps only the number, up to the first "(" (and not
// one character before it where no blank stands there); the command line does the same.
TEST_F(SettingsDeviceTest, TheAccessNumberEndsWhereItsCommentBegins) {
  InstallWithProfile();
  MustRun("zorvex-data", {"publish", "--location", "276"});
  OpenSettings();
  OpenCardSettings();
  ASSERT_NO_FATAL_FAILURE(WaitForScreen({"GlobaLink World Card"}));
  auto openEditor = [&] {
    Ui({"click", "1018"});  // International calls
    WaitForScreen({"\"Dialing sequence\""});
  };
  auto closeEditor = [&](const char* command) {
    Ui({"menu", command});
    ASSERT_TRUE(WaitFor(std::chrono::seconds(60), [&] {
      return WindowLine("Dialing sequence").empty();
    })) << Dump();
  };
  const struct {
    const char* typed;
    const char* kept;
  } cases[] = {{"0800 (x) 123", "0800"}, {"12 (3", "12"}, {"0800(24h)", "0800"}};
  openEditor();
  for (const auto& c : cases) {
    Ui({"type", "1003", c.typed});
    closeEditor("1");
    openEditor();
    EXPECT_NE(Dump().find("ComboBox #1003 \"" + std::string(c.kept) + "\""), std::string::npos)
        << "typed " << c.typed << "\n"
        << Dump();
  }
  closeEditor("2");
  OkTheSheet();
  std::string cards = Single("zorvex-data", {"cards", "list", "--json"});
  EXPECT_NE(cards.find("\"0800\""), std::string::npos) << cards;

  auto [code, out] =
      Tool("zorvex-data", {"cards", "set", "--provider", "1", "--location", "49", "--home", "49",
                           "--kind", "international", "--access", "03023125101(Berlin)"});
  EXPECT_EQ(code, 0) << out;
  cards = Single("zorvex-data", {"cards", "list", "--json"});
  EXPECT_NE(cards.find("\"03023125101\""), std::string::npos) << cards;
  EXPECT_EQ(cards.find("Berlin"), std::string::npos) << cards;
}

// Networks whose dialing code other countries share: Detect takes the network's own country,
// as the lists filled from the network do, on the Card settings page and in the profile dialog.
TEST_F(SettingsDeviceTest, DetectTakesTheNetworksOwnCountry) {
  InstallWithProfile();
  MustRun("zorvex-device", {"start", "--network", "23410"});
  started_ = true;
  OpenSettings();
  OpenCardSettings();
  EXPECT_EQ(Selected(1008), "United Kingdom");
  const struct {
    const char* network;
    const char* country;
  } cases[] = {
      {"23410", "United Kingdom"}, {"310260", "United States"}, {"25001", "Russian Federation"}};
  for (const auto& c : cases) {
    MustRun("zorvex-device", {"phone", "network", c.network});
    Ui({"select", "1008", "0"});  // Afghanistan, so that Detect has to move the choice
    Ui({"click", "1053"});
    std::string selected;
    EXPECT_TRUE(
        WaitFor(std::chrono::seconds(60), [&] { return (selected = Selected(1008)) == c.country; }))
        << c.network << " selected " << selected;
  }

  // A new profile's home location, from a network of code 1 (the last of its countries is the
  // U.S. Virgin Islands, the first American Samoa).
  MustRun("zorvex-device", {"phone", "network", "310260"});
  Ui({"tab", "0"});
  ASSERT_NO_FATAL_FAILURE(WaitForScreen({"tab[0]* \"General\""}));
  Ui({"click", "1007"});
  ASSERT_NO_FATAL_FAILURE(WaitForScreen({"\"Calling card profile\""}));
  EXPECT_EQ(Selected(1045), "United States");
  Ui({"select", "1045", "0"});
  Ui({"click", "1059"});
  std::string selected;
  EXPECT_TRUE(WaitFor(std::chrono::seconds(60), [&] {
    return (selected = Selected(1045)) == "United States";
  })) << selected;
  Ui({"menu", "2"});
}

// The sheet is open and the phone application came to the front since: opening the settings
// again, from `zorvex-device settings` or from the control panel, brings the sheet to the front
// of the device.
TEST_F(SettingsDeviceTest, OpeningAgainBringsTheSheetBeforeThePhone) {
  MustRun("zorvex-device", {"create"});
  MustRun("zorvex-device", {"install", test::kPackage.string()});
  MustRun("zorvex-device", {"start"});
  started_ = true;
  OpenSettings();
  for (const char* how : {"zorvex-device settings", "zorvex-control-panel --open"}) {
    SCOPED_TRACE(how);
    StartPhoneApp();
    EXPECT_EQ(WindowLine("Zorvex 1.0").find("foreground"), std::string::npos) << Dump();
    auto [code, out] = std::string(how) == "zorvex-device settings"
                           ? Tool("zorvex-device", {"settings"})
                           : Tool("zorvex-control-panel", {"--open", "Zorvex.cpl"});
    EXPECT_EQ(code, 0) << out;
    std::string sheet;
    EXPECT_TRUE(WaitFor(std::chrono::seconds(60),
                        [&] {
                          sheet = WindowLine("Zorvex 1.0");
                          return sheet.find("foreground") != std::string::npos;
                        }))
        << "the sheet: " << sheet << "\n"
        << Dump();
    EXPECT_EQ(WindowLine("Phone").find("foreground"), std::string::npos) << Dump();
  }
}

}  // namespace
}  // namespace zorvex
