// The Card settings page in the sheet: the provider shown, the location list (stored, or
// detected from the network), the call-kind button that follows the location, and the
// dialing setups edited through the sequence editor into the card settings store.
#include <gtest/gtest.h>

#include "applet/pages/frm_provider.h"
#include "core/stores.h"
#include "tests/applet/card_fixture.h"
#include "ui/property_sheet.h"

namespace zorvex::applet {
namespace {

namespace res = resources::applet;

class CardSettingsTest : public CardTest {
 protected:
  static CFrmProvider& Provider() { return *dynamic_cast<CFrmProvider*>(PageTable()[1].page); }
  Hwnd Page() { return ui::SheetPageWindows(wm, Sheet())[1]; }
  Hwnd Control(int id) { return wm.GetDlgItem(Page(), id); }
  Hwnd Editor() { return wm.FindWindow(ui::kDialogClass, u"Dialing sequence"); }
  Hwnd EditorControl(int id) { return wm.GetDlgItem(Editor(), id); }
  int Selection() { return wm.Find(Control(res::kLocationList))->list.selection; }
  bool Shown(int id) { return wm.IsWindowVisible(Control(id)); }
  // "Local calls" shown and "Home calls" hidden, or the other way round.
  void ExpectAtHome(bool atHome) {
    EXPECT_EQ(Shown(res::kLocalCallsButton), atHome);
    EXPECT_EQ(Shown(res::kHomeCallsButton), !atHome);
  }
  void StoreLocation(uint32_t id) { schema::Write(registry, schema::kCurrentLocation, id); }
  void OpenTab() { ASSERT_TRUE(controls.PickTab(Sheet(), 1)); }
  void Close() { user.Close(Sheet()); }
  void Run() { ShowSettingsSheet(ui::kNoWindow); }
  const CardSettingsRecord* Record(uint32_t location) {
    return TheSettingsData().cardSettings.Find(7, location, 44);
  }
};

TEST_F(CardSettingsTest, TheCallKindButtonFollowsTheLocationList) {
  StoreLocation(1);  // the United Kingdom, the profile's home
  AddProfile(7, 1, 44);
  Script({[&] {
            OpenTab();
            EXPECT_EQ(wm.GetWindowText(Control(res::kCardProviderField)), u"Acme Cards");
            EXPECT_EQ(ItemTexts(Control(res::kLocationList)),
                      (std::vector<std::u16string>{u"United Kingdom", u"France", u"Canada",
                                                   u"United States", u"Guernsey"}));
            EXPECT_EQ(Selection(), 0);
            ExpectAtHome(true);
          },
          [&] {
            ASSERT_TRUE(user.ChooseItem(Control(res::kLocationList), 1));  // France
            ExpectAtHome(false);
          },
          [&] {
            // Another country with the home dialing code is home as well.
            ASSERT_TRUE(user.ChooseItem(Control(res::kLocationList), 4));  // Guernsey
            ExpectAtHome(true);
            EXPECT_EQ(Provider().ChosenLocationForOk()->id, 5u);
            EXPECT_EQ(Provider().ChosenLocationForOk()->text, u"Guernsey");
          },
          [&] { Close(); }});
  Run();
  EXPECT_EQ(telephony.initializeCalls, 0);  // a stored location is not detected
  EXPECT_TRUE(Messages().empty());
}

TEST_F(CardSettingsTest, OpeningTakesTheLastMatchingCountryAndDetectTheFirst) {
  AddProfile(7, 1, 44);
  telephony.operatorNumericName = u"310260";  // a network of dialing code 1
  Script({[&] {
            OpenTab();
            EXPECT_EQ(Selection(), 3);  // United States: the last country with code 1
            ExpectAtHome(false);
          },
          [&] {
            ASSERT_TRUE(user.ChooseItem(Control(res::kLocationList), 0));
            ExpectAtHome(true);
            ASSERT_TRUE(user.Click(Control(res::kDetectLocationButton)));
            EXPECT_EQ(Selection(), 2);  // Canada: the first country with code 1
            ExpectAtHome(false);
            EXPECT_TRUE(Messages().empty());
          },
          [&] {
            // A network no country has: the message, the list as it was, "Home calls".
            ASSERT_TRUE(user.ChooseItem(Control(res::kLocationList), 0));
            telephony.operatorNumericName = u"99999";
            ASSERT_TRUE(user.Click(Control(res::kDetectLocationButton)));
            EXPECT_EQ(Selection(), 0);
            ExpectAtHome(false);
          },
          [&] { Close(); }});
  Run();
  ASSERT_EQ(wm.MessageBoxesShown().size(), 1u);
  const ui::MessageBoxRecord& box = wm.MessageBoxesShown()[0];
  EXPECT_EQ(box.text, u"Autodetection failed !");
  EXPECT_EQ(box.caption, u"Orvane Zorvex");
  EXPECT_EQ(box.type & ui::MB_ICONMASK, ui::MB_ICONEXCLAMATION);
  EXPECT_EQ(telephony.OpenApps(), 0u);  // every detection gave its line back
}

// A network whose table line names its country selects that country, at opening and on
// Detect alike, whatever other countries share its dialing code.
TEST_F(CardSettingsTest, ANetworkThatNamesItsCountrySelectsItAtOpeningAndOnDetect) {
  AddProfile(7, 1, 44);
  telephony.operatorNumericName = u"23410";  // the United Kingdom's: never Guernsey, the last
  Script({[&] {
            OpenTab();
            EXPECT_EQ(Selection(), 0);  // United Kingdom
            ExpectAtHome(true);
          },
          [&] {
            ASSERT_TRUE(user.ChooseItem(Control(res::kLocationList), 1));  // France
            ASSERT_TRUE(user.Click(Control(res::kDetectLocationButton)));
            EXPECT_EQ(Selection(), 0);
            ExpectAtHome(true);
          },
          [&] {
            telephony.operatorNumericName = u"310410";  // the United States': never Canada
            ASSERT_TRUE(user.Click(Control(res::kDetectLocationButton)));
            EXPECT_EQ(Selection(), 3);
            ExpectAtHome(false);
          },
          [&] { Close(); }});
  Run();
  EXPECT_TRUE(Messages().empty());
}

// OK after the page was shown with nothing chosen in its list: the country table cannot be
// read, or the stored location is not in it. The stored location stays, and so does the card
// published for the call-time dialog.
TEST_F(CardSettingsTest, OkWithoutAChoiceKeepsTheStoredLocationAndThePublishedCard) {
  for (bool tableMissing : {true, false}) {
    SCOPED_TRACE(tableMissing ? "country.dat missing" : "stored id not in country.dat");
    ResetSettingsData();
    AddProfile(7, 1, 44);
    std::optional<std::string> countries = files.Get(Path(u"country.dat"));
    if (tableMissing) files.RemoveFile(Path(u"country.dat"));
    StoreLocation(tableMissing ? 2 : 826);
    schema::Write(registry, schema::kName, u"Travel card");
    Script({[&] {
              OpenTab();
              EXPECT_EQ(Selection(), -1);
            },
            [&] { user.ClickDone(Sheet()); }});
    Run();
    EXPECT_EQ(schema::Read(registry, schema::kCurrentLocation), tableMissing ? 2u : 826u);
    EXPECT_EQ(schema::Read(registry, schema::kName), u"Travel card");
    files.Put(Path(u"country.dat"), *countries);
  }
}

TEST_F(CardSettingsTest, WithoutLocationOrNetworkNothingIsSelected) {
  AddProfile(7, 1, 44);
  Script({[&] {
            OpenTab();
            EXPECT_EQ(Selection(), -1);
            ExpectAtHome(false);
            EXPECT_EQ(Provider().ChosenLocationForOk()->id, 0u);
            EXPECT_EQ(Provider().ChosenLocationForOk()->text, u"");
          },
          [&] { Close(); }});
  Run();
  EXPECT_EQ(telephony.initializeCalls, 1);
}

TEST_F(CardSettingsTest, WithoutProfilesThePageSaysSoAndIsDisabled) {
  StoreLocation(1);
  Script({[&] {
            OpenTab();
            for (int id :
                 {res::kLocationList, res::kDetectLocationButton, res::kInternationalCallsButton,
                  res::kLocalCallsButton, res::kHomeCallsButton}) {
              EXPECT_FALSE(wm.IsWindowEnabled(Control(id))) << id;
            }
            EXPECT_EQ(wm.GetWindowText(Control(res::kCardProviderField)), u"");
            EXPECT_FALSE(user.Click(Control(res::kInternationalCallsButton)));
          },
          [&] { Close(); }});
  Run();
  ASSERT_EQ(wm.MessageBoxesShown().size(), 1u);
  EXPECT_EQ(wm.MessageBoxesShown()[0].text,
            u"You should add a calling card before editing provider\nTap button New...");
  EXPECT_EQ(wm.MessageBoxesShown()[0].caption, u"Orvane Zorvex");
  EXPECT_EQ(wm.MessageBoxesShown()[0].type & ui::MB_ICONMASK, ui::MB_ICONEXCLAMATION);
  EXPECT_TRUE(TheSettingsData().cardSettings.empty());
}

TEST_F(CardSettingsTest, EditingASetupMakesTheRecordOnlyOnOk) {
  StoreLocation(2);  // France, away from home
  AddProfile(7, 1, 44);
  Script({[&] {
            OpenTab();
            ASSERT_TRUE(user.Click(Control(res::kInternationalCallsButton)));
          },
          [&] {
            // The provider's numbers for France; the first is proposed.
            EXPECT_EQ(ItemTexts(EditorControl(res::kAccessNumberCombo)),
                      (std::vector<std::u16string>{u"0800111 (evenings)", u"0800222"}));
            EXPECT_EQ(wm.GetWindowText(EditorControl(res::kAccessNumberCombo)),
                      u"0800111 (evenings)");
            ASSERT_TRUE(user.Click(EditorControl(res::kAddPinButton)));
            ASSERT_TRUE(user.ChooseMenuCommand(Editor(), ui::IDCANCEL));
          },
          [&] {
            EXPECT_EQ(Editor(), ui::kNoWindow);
            EXPECT_TRUE(TheSettingsData().cardSettings.empty());
            ASSERT_TRUE(user.Click(Control(res::kInternationalCallsButton)));
          },
          [&] {
            EXPECT_TRUE(ItemTexts(EditorControl(res::kStepList)).empty());
            ASSERT_TRUE(user.Click(EditorControl(res::kAddAccessNumberButton)));
            ASSERT_TRUE(user.Click(EditorControl(res::kAddPinButton)));
            ASSERT_TRUE(user.ChooseMenuCommand(Editor(), ui::IDOK));
          },
          [&] { Close(); }});
  Run();
  ASSERT_EQ(TheSettingsData().cardSettings.size(), 1u);
  const CardSettingsRecord* record = Record(33);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(GetSequence(*record, CallKind::International), (std::vector<uint8_t>{1, 0, 3, 0}));
  EXPECT_EQ(record->setup(CallKind::International).accessNumber.view(), u"0800111");
  EXPECT_TRUE(GetSequence(*record, CallKind::Local).empty());
  EXPECT_EQ(record->setup(CallKind::Local).accessNumber.view(), u"");
}

TEST_F(CardSettingsTest, LocalAndHomeCallsEditTheSameSetup) {
  StoreLocation(1);  // at home; the network cannot be found out
  AddProfile(7, 1, 44);
  Script({[&] {
            OpenTab();
            ASSERT_TRUE(user.Click(Control(res::kLocalCallsButton)));
          },
          [&] {
            EXPECT_EQ(ItemTexts(EditorControl(res::kAccessNumberCombo)),
                      (std::vector<std::u16string>{u"0800444"}));
            ASSERT_TRUE(user.Click(EditorControl(res::kAddDestinationButton)));
            ASSERT_TRUE(user.TypeText(EditorControl(res::kAccessNumberCombo), u"0800 999 (night)"));
            ASSERT_TRUE(user.ChooseMenuCommand(Editor(), ui::IDOK));
          },
          [&] {
            // A failed detection shows "Home calls" while the list keeps the United Kingdom.
            ASSERT_TRUE(user.Click(Control(res::kDetectLocationButton)));
            ExpectAtHome(false);
            EXPECT_EQ(Selection(), 0);
            ASSERT_TRUE(user.Click(Control(res::kHomeCallsButton)));
          },
          [&] {
            EXPECT_EQ(ItemTexts(EditorControl(res::kStepList)),
                      (std::vector<std::u16string>{u"Dial the destination number"}));
            EXPECT_EQ(wm.GetWindowText(EditorControl(res::kAccessNumberCombo)), u"0800 999");
            ASSERT_TRUE(user.ChooseMenuCommand(Editor(), ui::IDCANCEL));
          },
          [&] { Close(); }});
  Run();
  ASSERT_EQ(TheSettingsData().cardSettings.size(), 1u);
  const CardSettingsRecord* record = Record(44);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(GetSequence(*record, CallKind::Local), (std::vector<uint8_t>{4, 0}));
  EXPECT_EQ(record->setup(CallKind::Local).accessNumber.view(), u"0800 999");
  EXPECT_TRUE(GetSequence(*record, CallKind::International).empty());
}

TEST_F(CardSettingsTest, TheEditorStartsFromTheStoredSettingsFile) {
  StoreLocation(2);
  AddProfile(7, 1, 44);
  std::vector<std::unique_ptr<CardSettingsRecord>> records;
  records.push_back(std::make_unique<CardSettingsRecord>());
  CardSettingsRecord& stored = *records.back();
  stored.providerId = 7, stored.locationCode = 33, stored.homeCode = 44;
  ASSERT_TRUE(SetSequence(stored, CallKind::International, std::vector<uint8_t>{2, 0, 5, 3}));
  ASSERT_TRUE(SetAccessNumber(stored, CallKind::International, u"0800222"));
  StoreHeader header;
  header.count = 1;
  std::vector<uint8_t> bytes = EncodeCardSettings(header, records);
  files.Put(Path(u"settings.dat"), std::string(bytes.begin(), bytes.end()));
  Script({[&] {
            OpenTab();
            ASSERT_TRUE(user.Click(Control(res::kInternationalCallsButton)));
          },
          [&] {
            EXPECT_EQ(
                ItemTexts(EditorControl(res::kStepList)),
                (std::vector<std::u16string>{u"Dial the account number", u"Wait for 6 seconds"}));
            // A stored number is shown as it is, not replaced by the first offered.
            EXPECT_EQ(wm.GetWindowText(EditorControl(res::kAccessNumberCombo)), u"0800222");
            ASSERT_TRUE(user.ChooseMenuCommand(Editor(), ui::IDCANCEL));
          },
          [&] { Close(); }});
  Run();
  EXPECT_EQ(TheSettingsData().cardSettings.size(), 1u);
}

// Another profile chosen on the General page: its provider is shown at once, while the
// call-kind button waits for the location list (or "Detect").
TEST_F(CardSettingsTest, AnotherProfileShowsItsProviderAndTheButtonFollowsTheList) {
  StoreLocation(1);
  AddProfile(7, 1, 44);
  Script({[&] {
            OpenTab();
            ExpectAtHome(true);
            AddProfile(8, 2, 33);  // at home in France
            Provider().RefreshProfile();
            EXPECT_EQ(wm.GetWindowText(Control(res::kCardProviderField)), u"Blue Line");
            ExpectAtHome(true);
          },
          [&] {
            ASSERT_TRUE(user.ChooseItem(Control(res::kLocationList), 0));
            ExpectAtHome(false);
            ASSERT_TRUE(user.ChooseItem(Control(res::kLocationList), 1));
            ExpectAtHome(true);
          },
          [&] { Close(); }});
  Run();
}

TEST_F(CardSettingsTest, AnUnknownProviderKeepsTheNameShownAndOffersNoNumbers) {
  StoreLocation(2);
  AddProfile(7, 1, 44);
  Script({[&] {
            OpenTab();
            EXPECT_EQ(wm.GetWindowText(Control(res::kCardProviderField)), u"Acme Cards");
            AddProfile(99, 1, 44);
            Provider().RefreshProfile();
            EXPECT_EQ(wm.GetWindowText(Control(res::kCardProviderField)), u"Acme Cards");
            ASSERT_TRUE(user.Click(Control(res::kInternationalCallsButton)));
          },
          [&] {
            EXPECT_TRUE(ItemTexts(EditorControl(res::kAccessNumberCombo)).empty());
            ASSERT_TRUE(user.ChooseMenuCommand(Editor(), ui::IDOK));
          },
          [&] { Close(); }});
  Run();
  EXPECT_NE(TheSettingsData().cardSettings.Find(99, 33, 44), nullptr);
}

// The sheet's OK reads the location from the page only while the page's window lives: after
// the sheet closed, a run in which the page is not opened keeps the stored location.
TEST_F(CardSettingsTest, TheChosenLocationIsOnlyReadWhileThePageIsOpen) {
  StoreLocation(2);
  AddProfile(7, 1, 44);
  EXPECT_FALSE(Provider().ChosenLocationForOk().has_value());
  Provider().FillLocations();  // no window yet: nothing to fill, no detection
  Script({[&] {
            EXPECT_FALSE(Provider().ChosenLocationForOk().has_value());
            OpenTab();
            ASSERT_TRUE(Provider().Initialised());
            EXPECT_EQ(Provider().ChosenLocationForOk()->id, 2u);
            EXPECT_EQ(Provider().ChosenLocationForOk()->text, u"France");
          },
          [&] { Close(); }});
  Run();
  EXPECT_FALSE(Provider().Initialised());
  EXPECT_FALSE(Provider().ChosenLocationForOk().has_value());
  Script({[&] { EXPECT_FALSE(Provider().ChosenLocationForOk().has_value()); }, [&] { Close(); }});
  Run();
}

// What `zorvex-device ui` acts on: a control of the sheet's shown page, found by its id from
// the sheet; a hidden page's control with the same id (the About title, 1053) is passed over.
TEST_F(CardSettingsTest, ThePageControlsAreFoundFromTheSheet) {
  StoreLocation(1);
  AddProfile(7, 1, 44);
  Script(
      {[&] { ASSERT_TRUE(controls.PickTab(Sheet(), 4)); },
       [&] {
         OpenTab();
         for (int id : {res::kDetectLocationButton, res::kLocationList, res::kCardProviderField}) {
           EXPECT_EQ(ui::FindControl(wm, Sheet(), id), Control(id)) << id;
         }
       },
       [&] { Close(); }});
  Run();
}

TEST_F(CardSettingsTest, AMissingTableIsReportedAndThePageGoesOn) {
  StoreLocation(1);
  for (const char16_t* missing : {u"country.dat", u"manufacturers.dat"}) {
    ResetSettingsData();
    AddProfile(7, 1, 44);
    std::optional<std::string> kept = files.Get(Path(missing));
    files.RemoveFile(Path(missing));
    size_t boxes = wm.MessageBoxesShown().size();
    std::vector<std::u16string> countries;
    std::u16string provider;
    Script({[&] {
              OpenTab();
              countries = ItemTexts(Control(res::kLocationList));
              provider = wm.GetWindowText(Control(res::kCardProviderField));
            },
            [&] { Close(); }});
    Run();
    ASSERT_EQ(wm.MessageBoxesShown().size(), boxes + 1);
    EXPECT_EQ(wm.MessageBoxesShown().back().text, u"Unable to open file !\n\n" + Path(missing));
    // What the other table gives is still shown.
    EXPECT_EQ(countries.empty(), std::u16string(missing) == u"country.dat");
    EXPECT_EQ(provider.empty(), std::u16string(missing) == u"manufacturers.dat");
    files.Put(Path(missing), *kept);
  }
}

}  // namespace
}  // namespace zorvex::applet
