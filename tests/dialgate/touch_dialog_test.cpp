// The touch-screen dialog driven as a person would: the published defaults, the fall-back to
// the data files, the kind of call, profile and location changes, Talk, the plain call, Cancel
// and the paths on which nothing is shown.
#include <gtest/gtest.h>

#include "dialgate/dialgate.h"
#include "tests/dialgate/dialgate_fixture.h"
#include "tests/support/failing_registry.h"

namespace zorvex::dialgate {
namespace {

using namespace platform::ui;

void Ok(const UserActions::Outcome& outcome) { EXPECT_TRUE(outcome.ok) << outcome.error; }

std::vector<std::u16string> ProfileNames() { return {u"Travel card", u"Business", u"Alpha"}; }

// Everything the dialog needs is published for a stay in France: the dialog shows the published
// values, composes from them and reads no file at all for a number of the home country.
TEST_F(DialgateTest, PublishedDefaultsComposeWithoutOpeningAnyFile) {
  Publish(kFrance, u"France");
  intptr_t result =
      Run(Build::Touch, u"020-7946-0999", {[&] {
            EXPECT_EQ(Text(res::kProfileCombo), u"Travel card");
            EXPECT_TRUE(Items(res::kProfileCombo).empty());
            EXPECT_EQ(Items(res::kLocationCombo), std::vector<std::u16string>{u"France"});
            EXPECT_EQ(ItemData(res::kLocationCombo), std::vector<intptr_t>{kFrance});
            EXPECT_EQ(Selection(res::kLocationCombo), 0);
            // A home-country number abroad: "Home call" in the place of "Local call".
            EXPECT_TRUE(Checked(res::kHomeRadio));
            EXPECT_TRUE(Visible(res::kHomeRadio));
            EXPECT_FALSE(Visible(res::kLocalRadio));
            // "Length" 0: no sequence, the access number may be changed.
            EXPECT_EQ(Text(res::kAccessCombo), u"0800111");
            EXPECT_TRUE(Enabled(res::kAccessCombo));
            EXPECT_TRUE(dialogShown);
            EXPECT_EQ(wm.GetForegroundWindow(), Dialog());
            EXPECT_TRUE(wm.Find(Dialog())->topmost);
            Ok(user.PressSoftKey(Dialog(), SoftKey::kLeft));  // Talk
          }});
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(Dialed(), std::vector<std::u16string>{u"0800111"});
  // Without a loaded profile the digits to send are the destination alone.
  EXPECT_EQ(UseNumber(), u"02079460999");
  EXPECT_EQ(TableReads(), 0);
  EXPECT_EQ(myMade, (std::vector<uint32_t>{3, 2}));
}

TEST_F(DialgateTest, TalkWithSequenceDialsTheComposedStringWithTheHandshake) {
  Publish(kFrance, u"France");
  int countryReads = files.ReadCount(Path(u"country.dat"));
  intptr_t result = Run(Build::Touch, u"+1 (212) 555-0199", {[&] {
                          EXPECT_TRUE(Checked(res::kInternationalRadio));
                          EXPECT_EQ(Text(res::kAccessCombo), u"0800999");
                          EXPECT_FALSE(Enabled(res::kAccessCombo));  // part of the sequence
                          Ok(user.ClickDone(Dialog()));
                        }});
  EXPECT_EQ(result, IDCANCEL);
  // Access number, dial tone, account, three pauses, PIN, destination without "+" or spaces.
  EXPECT_EQ(Dialed(), std::vector<std::u16string>{u"0800999W5550001,,,864212125550199"});
  EXPECT_EQ(myMade, (std::vector<uint32_t>{3, 2}));
  EXPECT_EQ(UseNumber(), std::nullopt);
  // Only the classification of the international number needed a table.
  EXPECT_EQ(TableReads(), 1);
  EXPECT_EQ(files.ReadCount(Path(u"country.dat")), countryReads + 1);
}

// Any of these means the published values no longer suffice: the dialog loads the data files
// once, and stays on them.
TEST_F(DialgateTest, OpeningAListOrChoosingAKindFallsBackToTheDataFiles) {
  struct Row {
    const char* what;
    std::function<UserActions::Outcome(DialgateTest&)> act;
  };
  const Row rows[] = {
      {"open the profile list",
       [](DialgateTest& t) { return t.user.OpenDropDown(t.Item(res::kProfileCombo)); }},
      {"open the location list",
       [](DialgateTest& t) { return t.user.OpenDropDown(t.Item(res::kLocationCombo)); }},
      {"click International call",
       [](DialgateTest& t) { return t.user.Click(t.Item(res::kInternationalRadio)); }},
  };
  Publish(kFrance, u"France");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Run(Build::Touch, u"020 7946 0999",
        {[&] {
           EXPECT_EQ(TableReads(), 0);
           int settingsReads = files.ReadCount(Path(u"settings.dat"));
           Ok(row.act(*this));
           EXPECT_EQ(Items(res::kProfileCombo), ProfileNames());
           EXPECT_EQ(Text(res::kProfileCombo), u"Travel card");
           EXPECT_EQ(Items(res::kLocationCombo).size(), 4u);
           EXPECT_EQ(Text(res::kLocationCombo), u"France");
           EXPECT_EQ(files.ReadCount(Path(u"settings.dat")), settingsReads + 1);
           int reads = TableReads();
           Ok(user.OpenDropDown(Item(res::kProfileCombo)));  // once only
           Ok(user.OpenDropDown(Item(res::kLocationCombo)));
           EXPECT_EQ(TableReads(), reads);
           EXPECT_EQ(Items(res::kLocationCombo).size(), 4u);
         },
         [&] { Ok(user.PressSoftKey(Dialog(), SoftKey::kRight)); }});
  }
}

// After the full fill the card settings of the profile, the location and the kind decide:
// GlobaLink has a sequence for international calls from France (access number fixed), none
// for home calls (the user picks among the provider's numbers; the stored one is shown).
TEST_F(DialgateTest, KindOfCallChoosesTheCardSettingsAfterTheFullFill) {
  Publish(kFrance, u"France");
  Run(Build::Touch, u"020 7946 0999",
      {[&] {
         Ok(user.Click(Item(res::kInternationalRadio)));
         EXPECT_FALSE(Enabled(res::kAccessCombo));
         EXPECT_EQ(Text(res::kAccessCombo), u"0800999");
         EXPECT_TRUE(Items(res::kAccessCombo).empty());
         Ok(user.Click(Item(res::kHomeRadio)));
         EXPECT_TRUE(Enabled(res::kAccessCombo));
         EXPECT_EQ(Items(res::kAccessCombo), std::vector<std::u16string>{u"0199000101 (Paris)"});
         EXPECT_EQ(Text(res::kAccessCombo), u"0800111");
       },
       [&] { Ok(user.PressSoftKey(Dialog(), SoftKey::kRight)); }});
  EXPECT_TRUE(Dialed().empty());
}

// No published defaults: the full fill finds the location stored by the applet, or detects it
// from the network when none is stored.
TEST_F(DialgateTest, FullFillTakesTheStoredOrTheDetectedLocation) {
  struct Row {
    const char* what;
    std::optional<uint32_t> stored;
    std::optional<std::u16string> network;
    std::u16string location;  // selected location; empty: none
    std::u16string access;    // the access number shown for an international call
  };
  const Row rows[] = {
      {"stored France", kFrance, u"23415", u"France", u"0800999"},
      {"detected France", std::nullopt, u"20801", u"France", u"0800999"},
      {"detected United Kingdom", 0, u"23415", u"United Kingdom", u"08081570101 (toll free)"},
      {"unknown network", std::nullopt, u"99999", u"", u""},
  };
  SaveStores(kTravelCard);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    reg.DeleteValue(platform::Hive::CurrentUser, schema::kSettingsKey.path,
                    schema::kCurrentLocation.name);
    if (row.stored) SetCurrentLocation(*row.stored);
    telephony.operatorNumericName = row.network;
    Run(Build::Touch, u"+1 212 555 0199", {[&] {
          EXPECT_EQ(Items(res::kProfileCombo), ProfileNames());
          EXPECT_EQ(Selection(res::kProfileCombo), 0);
          EXPECT_EQ(Items(res::kLocationCombo),
                    (std::vector<std::u16string>{u"United Kingdom", u"France", u"Germany",
                                                 u"United States"}));
          EXPECT_EQ(Text(res::kLocationCombo), row.location);
          EXPECT_TRUE(Checked(res::kInternationalRadio));
          EXPECT_EQ(Text(res::kAccessCombo), row.access);
          Ok(user.PressSoftKey(Dialog(), SoftKey::kRight));
        }});
    EXPECT_EQ(telephony.OpenApps(), 0u);
  }
  EXPECT_TRUE(Dialed().empty());
}

// A malformed country table and a missing provider table: the lists hold what could be read,
// nothing is said, and the call still goes through.
TEST_F(DialgateTest, TableErrorsLeaveListsShortAndSayNothing) {
  PutTable(u"country.dat", "826;United Kingdom;44\r\n250;France;33\r\nno dialing code\r\n");
  files.RemoveFile(Path(u"manufacturers.dat"));
  SaveStores(kTravelCard);
  SetCurrentLocation(kFrance);
  Run(Build::Touch, u"020 7946 0999", {[&] {
        EXPECT_EQ(Items(res::kLocationCombo),
                  (std::vector<std::u16string>{u"United Kingdom", u"France"}));
        EXPECT_EQ(Text(res::kLocationCombo), u"France");
        EXPECT_TRUE(Checked(res::kHomeRadio));
        EXPECT_TRUE(Items(res::kAccessCombo).empty());   // no provider, no numbers
        EXPECT_EQ(Text(res::kAccessCombo), u"0800111");  // but the stored one
        Ok(user.PressSoftKey(Dialog(), SoftKey::kLeft));
      }});
  EXPECT_TRUE(wm.MessageBoxesShown().empty());
  EXPECT_EQ(Dialed(), std::vector<std::u16string>{u"0800111"});
}

// In the data files: another location chooses the kind anew against the profile's home, and
// another profile brings its own provider's access numbers; Talk without a sequence dials the
// chosen number and leaves the destination, account number and PIN for the menu command.
TEST_F(DialgateTest, LocationAndProfileChangesThenTalkWithoutSequence) {
  Publish(kFrance, u"France");
  intptr_t result =
      Run(Build::Touch, u"020 7946 0999", {[&] {
            Ok(user.OpenDropDown(Item(res::kLocationCombo)));
            Ok(user.ChooseItem(Item(res::kLocationCombo), 0));  // United Kingdom
            EXPECT_TRUE(Checked(res::kLocalRadio));
            EXPECT_TRUE(Visible(res::kLocalRadio));
            EXPECT_FALSE(Visible(res::kHomeRadio));
            EXPECT_EQ(Items(res::kAccessCombo),
                      (std::vector<std::u16string>{u"08081570101 (toll free)", u"02079460101"}));
            EXPECT_EQ(Text(res::kAccessCombo), u"08081570101 (toll free)");

            Ok(user.ChooseItem(Item(res::kProfileCombo), kBusiness));
            EXPECT_TRUE(Checked(res::kLocalRadio));  // the kind stays
            EXPECT_EQ(Items(res::kAccessCombo),
                      (std::vector<std::u16string>{u"07700900120 (mobile)", u"02079460120"}));
            EXPECT_EQ(Text(res::kAccessCombo), u"0101000");  // stored with Business's settings
            Ok(user.ChooseItem(Item(res::kAccessCombo), 1));
            Ok(user.PressSoftKey(Dialog(), SoftKey::kLeft));
          }});
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(Dialed(), std::vector<std::u16string>{u"02079460120"});
  EXPECT_EQ(UseNumber(), u"020 7946 099977700021357");
  EXPECT_EQ(myMade, (std::vector<uint32_t>{3, 2}));
}

// Without a dialing sequence the access number is all there is to dial; nothing dialable in
// it, and the dialog says so and stays.
TEST_F(DialgateTest, EmptyAccessNumberAsksForOneAndDialsNothing) {
  Publish(kFrance, u"France");
  for (std::u16string_view typed : {u"", u"(none)"}) {
    size_t boxes = wm.MessageBoxesShown().size();
    Run(Build::Touch, u"020 7946 0999", {[&] {
          Ok(user.TypeText(Item(res::kAccessCombo), typed));
          Ok(user.PressSoftKey(Dialog(), SoftKey::kLeft));
          ASSERT_EQ(wm.MessageBoxesShown().size(), boxes + 1);
          const MessageBoxRecord& box = wm.MessageBoxesShown().back();
          EXPECT_EQ(box.text, u"Enter the access number !");
          EXPECT_EQ(box.caption, u"");
          EXPECT_EQ(box.type, MB_OK);
          EXPECT_NE(Dialog(), kNoWindow) << "the dialog must stay";
          Ok(user.TypeText(Item(res::kAccessCombo), u"0800 123"));
          Ok(user.PressSoftKey(Dialog(), SoftKey::kLeft));
        }});
    EXPECT_EQ(Dialed().back(), u"0800123");
    EXPECT_EQ(UseNumber(), u"020 7946 0999");
  }
  EXPECT_EQ(Dialed().size(), 2u);
}

// A sequence that cannot be composed (an undefined step): the message, and no call. With the
// dialog shown it stays; without asking the program then ends all the same.
TEST_F(DialgateTest, SequenceThatCannotBeComposedIsReportedAndNothingDialed) {
  Publish(kFrance, u"France");
  const uint8_t broken[128] = {1, 0, 9, 0};
  auto key = schema::CreateKey(reg, schema::kInternationalKey);
  key->WriteBinary(schema::kSequence.name, broken);
  key->WriteDword(schema::kLength.name, 4);
  for (bool ask : {true, false}) {
    SCOPED_TRACE(ask ? "ask" : "ask off");
    SetPhoneSettings(ask ? 3 : 2);
    dialogShown = false;
    std::deque<Step> steps;
    if (ask) {
      steps.push_back([&] { Ok(user.PressSoftKey(Dialog(), SoftKey::kLeft)); });
      steps.push_back([&] {
        EXPECT_NE(Dialog(), kNoWindow);
        Ok(user.PressSoftKey(Dialog(), SoftKey::kRight));
      });
    }
    EXPECT_EQ(Run(Build::Touch, u"+1 212 555 0199", steps), IDCANCEL);
    ASSERT_FALSE(wm.MessageBoxesShown().empty());
    const MessageBoxRecord& box = wm.MessageBoxesShown().back();
    EXPECT_EQ(box.text, u"Unable to create the dial number");
    EXPECT_EQ(box.caption, u"Orvane Zorvex");
    EXPECT_EQ(box.type, MB_ICONEXCLAMATION);
    EXPECT_EQ(dialogShown, ask);
  }
  EXPECT_EQ(wm.MessageBoxesShown().size(), 2u);
  EXPECT_TRUE(Dialed().empty());
  EXPECT_TRUE(myMade.empty());
}

// Ask off and a composition that fails (a corrupt sequence, "Length" 127): the message box
// waits for a person who may not be there. The next instance's close still ends this one, box
// and all, as Cancel, so instances never pile up.
TEST_F(DialgateTest, CloseEndsAnInstanceWaitingOnItsMessageBox) {
  Publish(kFrance, u"France");
  const uint8_t broken[128] = {1, 0, 9, 0};
  auto key = schema::CreateKey(reg, schema::kInternationalKey);
  key->WriteBinary(schema::kSequence.name, broken);
  key->WriteDword(schema::kLength.name, 127);
  SetPhoneSettings(schema::kAllCallsUseCard);
  wm.SetMessageBoxHandler(nullptr);  // the box is really shown and waits
  auto openBox = [&]() -> Hwnd {
    for (Hwnd h : wm.TopLevelWindows()) {
      const Window* w = wm.Find(h);
      if (w && w->dialog && w->dialog->isMessageBox && !w->dialog->ended) return h;
    }
    return kNoWindow;
  };
  bool boxOutlivedClose = false;
  std::deque<Step> steps;
  steps.push_back([&] {
    ASSERT_NE(openBox(), kNoWindow);
    EXPECT_TRUE(CloseEarlierInstance(wm));  // what the next Dialgate does first
  });
  steps.push_back([&] {  // only when the close failed: ends the box so the test goes on
    if (Hwnd box = openBox()) {
      boxOutlivedClose = true;
      wm.EndDialog(box, IDOK);
    }
  });
  EXPECT_EQ(Run(Build::Touch, u"+1 212 555 0199", steps), IDCANCEL);
  EXPECT_FALSE(boxOutlivedClose);
  EXPECT_TRUE(wm.TopLevelWindows().empty());
  EXPECT_TRUE(Dialed().empty());
}

// The registry refuses the handshake (held by another writer): Talk places nothing, tells the
// user why, and the dialog ends.
TEST_F(DialgateTest, TalkWhoseHandshakeCannotBeWrittenPlacesNothingAndSaysSo) {
  Publish(kFrance, u"France");
  SetPhoneSettings(schema::kAllCallsUseCard);
  zorvex::test::FailingRegistry locked(reg);
  locked.FailWritesOf(schema::kMyMade.name, true);
  env.registry = &locked;
  EXPECT_EQ(Run(Build::Touch, u"+1 212 555 0199"), IDCANCEL);
  env.registry = &reg;
  EXPECT_TRUE(Dialed().empty());
  ASSERT_EQ(wm.MessageBoxesShown().size(), 1u);
  EXPECT_EQ(wm.MessageBoxesShown()[0].caption, u"Orvane Zorvex");
  EXPECT_NE(wm.MessageBoxesShown()[0].text.find(u"not placed"), std::u16string::npos);
  EXPECT_FALSE(schema::Read(reg, schema::kPlacedNumber));
}

// Only calls abroad and calls while travelling use the card: at home a home-country number is
// dialed as the user dialed it (cleaned of brackets and hyphens), and nothing is shown.
TEST_F(DialgateTest, RestrictedModeAtHomeDialsDirectlyWithoutShowingAnything) {
  Publish(kUnitedKingdom, u"United Kingdom");
  SetPhoneSettings(schema::kAskBeforeDialing);
  EXPECT_EQ(Run(Build::Touch, u"(020) 7946-0999"), IDCANCEL);
  EXPECT_EQ(Dialed(), std::vector<std::u16string>{u"020 79460999"});
  EXPECT_FALSE(dialogShown);
  EXPECT_EQ(myMade, (std::vector<uint32_t>{3, 2}));
  EXPECT_EQ(UseNumber(), std::nullopt);

  // The same number from abroad goes through the card.
  Publish(kFrance, u"France");
  Run(Build::Touch, u"(020) 7946-0999",
      {[&] { Ok(user.PressSoftKey(Dialog(), SoftKey::kRight)); }});
  EXPECT_TRUE(dialogShown);
  EXPECT_EQ(Dialed().size(), 1u);
}

// Only some calls use the card, at home, and the country table cannot be read: the country of
// an international number is unknown. Taken for a domestic call it would be dialed unchanged,
// without the card (or as a local call, the access number alone). It is an international call
// in a dialog that is shown, ask on or off, and says which table cannot be read.
TEST_F(DialgateTest, ANumberOfUnknownCountryIsAnInternationalCallAndTheTableIsNamed) {
  const std::string countries = *files.Get(Path(u"country.dat"));
  struct Row {
    const char* what;
    uint32_t phoneSettings;
    bool cutTable;  // false: country.dat missing; true: it breaks off after its first line
    std::u16string reason;
  };
  const Row rows[] = {
      {"missing, ask on", schema::kAskBeforeDialing, false, u"Unable to open file !"},
      {"missing, ask off", 0, false, u"Unable to open file !"},
      // Read in part by the full fill (no stored location) before the number is classified.
      {"cut, ask on", schema::kAskBeforeDialing, true, u"Unable to load file !"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    files.Put(Path(u"country.dat"), countries);
    Publish(kUnitedKingdom, u"United Kingdom");  // at home
    SetPhoneSettings(row.phoneSettings);         // bit 0x2 clear: only some calls use the card
    if (row.cutTable) {
      PutTable(u"country.dat", "826;United Kingdom;44\r\nno dialing code\r\n");
      reg.DeleteValue(platform::Hive::CurrentUser, schema::kSettingsKey.path,
                      schema::kCurrentLocation.name);
    } else {
      files.RemoveFile(Path(u"country.dat"));
    }
    dialogShown = false;
    size_t boxes = wm.MessageBoxesShown().size();
    bool international = false;
    Run(Build::Touch, u"+1 (212) 555-0199", {[&] {
          international = Checked(res::kInternationalRadio);
          Ok(user.PressSoftKey(Dialog(), SoftKey::kRight));  // Cancel
        }});
    EXPECT_TRUE(dialogShown);
    EXPECT_TRUE(international);
    EXPECT_TRUE(Dialed().empty());
    ASSERT_EQ(wm.MessageBoxesShown().size(), boxes + 1);
    const MessageBoxRecord& box = wm.MessageBoxesShown().back();
    EXPECT_EQ(box.text, row.reason + u"\n\n" + Path(u"country.dat") +
                            u"\n\nThe country of the dialed number cannot be found out. Please "
                            u"check the kind of call.");
    EXPECT_EQ(box.caption, u"Orvane Zorvex");
    EXPECT_EQ(box.type & MB_ICONMASK, MB_ICONEXCLAMATION);
  }
  // Talk then goes through the card: the provider's access number for an international call.
  files.Put(Path(u"country.dat"), countries);
  Publish(kUnitedKingdom, u"United Kingdom");
  files.RemoveFile(Path(u"country.dat"));
  Run(Build::Touch, u"+1 (212) 555-0199",
      {[&] { Ok(user.PressSoftKey(Dialog(), SoftKey::kLeft)); }});
  EXPECT_EQ(Dialed(), std::vector<std::u16string>{u"08081570101"});
}

TEST_F(DialgateTest, AskOffTalksAfter100MsWithoutShowingTheDialog) {
  Publish(kFrance, u"France");
  SetPhoneSettings(schema::kAllCallsUseCard);
  EXPECT_EQ(Run(Build::Touch, u"+1 212 555 0199"), IDCANCEL);
  EXPECT_FALSE(dialogShown);
  EXPECT_EQ(Dialed(), std::vector<std::u16string>{u"0800999W5550001,,,864212125550199"});
  ASSERT_FALSE(clock.Sleeps().empty());
  EXPECT_EQ(clock.Sleeps().front(), 100u);
  EXPECT_EQ(myMade, (std::vector<uint32_t>{3, 2}));
}

TEST_F(DialgateTest, ContinueWithoutCardDialsTheNumberUnchanged) {
  Publish(kFrance, u"France");
  EXPECT_EQ(Run(Build::Touch, u"+1 (212) 555-0199",
                {[&] { Ok(user.Click(Item(res::kContinueWithoutCard))); }}),
            IDCANCEL);
  EXPECT_EQ(Dialed(), std::vector<std::u16string>{u"+1 212 5550199"});
  EXPECT_EQ(myMade, (std::vector<uint32_t>{3, 2}));
  EXPECT_EQ(UseNumber(), std::nullopt);
}

TEST_F(DialgateTest, CancelEndsWithoutACall) {
  Publish(kFrance, u"France");
  for (auto cancel : {std::function<void(DialgateTest&)>([](DialgateTest& t) {
                        Ok(t.user.PressSoftKey(t.Dialog(), SoftKey::kRight));
                      }),
                      std::function<void(DialgateTest&)>(
                          [](DialgateTest& t) { Ok(t.user.Close(t.Dialog())); })}) {
    EXPECT_EQ(Run(Build::Touch, u"+1 212 555 0199", {[&] { cancel(*this); }}), IDCANCEL);
  }
  EXPECT_TRUE(Dialed().empty());
  EXPECT_TRUE(myMade.empty());
  EXPECT_TRUE(wm.TopLevelWindows().empty());
}

// A second Dialgate closes the first one's dialog, as Cancel, before it shows its own.
TEST_F(DialgateTest, SecondInstanceClosesTheFirstDialog) {
  Publish(kFrance, u"France");
  Hwnd first = kNoWindow;
  intptr_t secondResult = 0;
  bool firstEndedBeforeSecondShown = false;
  intptr_t firstResult =
      Run(Build::Touch, u"+1 212 555 0100",
          {[&] {
             first = Dialog();
             secondResult = RunDialgate(env, wm, Build::Touch, u"+1 212 555 0200");
           },
           [&] {  // runs inside the second dialog's loop
             const Window* w = wm.Find(first);
             firstEndedBeforeSecondShown = w && w->dialog->ended && Dialog() != first;
             Ok(user.PressSoftKey(Dialog(), SoftKey::kRight));
           },
           // Both dialogs share this thread here: the second's loop took the first's wake-up.
           [&] { wm.PostMessage(first, WM_NULL); }});
  EXPECT_EQ(firstResult, IDCANCEL);
  EXPECT_EQ(secondResult, IDCANCEL);
  EXPECT_TRUE(firstEndedBeforeSecondShown);
  EXPECT_TRUE(Dialed().empty());
}

TEST(DialgateNumber, CommandLineLosesBracketsAndHyphensOnly) {
  EXPECT_EQ(CleanNumber(u"+1 (212) 555-0199"), u"+1 212 5550199");
  EXPECT_EQ(CleanNumber(u"(0)20 7946--31*#"), u"020 794631*#");
  EXPECT_EQ(CleanNumber(u""), u"");
}

}  // namespace
}  // namespace zorvex::dialgate
