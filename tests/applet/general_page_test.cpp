// The General page and the calling card profile dialog, driven as a person would on the
// headless window system: the profile list and its buttons, the take-over switch, the dialog's
// limits and location choice, and the sheet's OK that saves and publishes (and stays open,
// saying what, when something could not be saved).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "applet/pages/settings_data.h"
#include "core/damaged_file.h"
#include "core/registry_schema.h"
#include "core/stores.h"
#include "platform/base/text.h"
#include "platform/faults/faulty_registry.h"
#include "platform/files/memory_files.h"
#include "platform/registry/sqlite_registry.h"
#include "platform/secrets/sodium_secrets.h"
#include "tests/applet/applet_fixture.h"
#include "tests/support/fake_telephony.h"
#include "tests/support/registry_lists.h"
#include "tests/support/table_fixture.h"
#include "tests/support/temp_dir.h"
#include "ui/control_actions.h"
#include "ui/property_sheet.h"
#include "ui/ui_server.h"

namespace zorvex::applet {
namespace {

namespace res = resources::applet;
using platform::Hive;

// Install folder written to the registry in SetUp. Every table and data file path is built from
// it.
constexpr std::u16string_view kDir = u"\\Program Files\\Orvane\\Zorvex\\";
// Caption by which Dialog() finds the profile dialog.
constexpr const char16_t* kProfileCaption = u"Calling card profile";
// PIN given to every seeded profile; tests read it back through GetPin.
constexpr std::u16string_view kPin = u"97531";

// Fails every replace of one file (by name), as a full or read-only disk would for it.
class FilesFailingOne : public platform::MemoryFileSystem {
 public:
  std::u16string failing;  // e.g. u"profiles.dat"; empty: none fails
  // Matches by suffix. u"profiles.dat" therefore fails any path ending in it, but not
  // "profiles.dat.damaged-…", which needs its own name.
  bool ReplaceFile(std::u16string_view path, std::span<const uint8_t> data) override {
    if (!failing.empty() && path.size() >= failing.size() &&
        path.substr(path.size() - failing.size()) == failing) {
      return false;
    }
    return MemoryFileSystem::ReplaceFile(path, data);
  }
};

// A profile for SeedProfiles. By default it has provider 7 and home country 3, the British entry
// in country.dat.
struct ProfileSeed {
  std::u16string name;
  uint32_t providerId = 7;
  uint32_t homeCountryId = 3;
};

class GeneralPageTest : public AppletTest {
 protected:
  void SetUp() override {
    // The applet's files, secrets and telephony point at this fixture's fakes before the base
    // SetUp.
    env.files = &files;
    env.secrets = &secrets;
    env.telephony = &phone;
    schema::Write(registry, schema::kInstallDir, kDir);
    // Two countries share dialing code 1: the first fill takes the later, Detect the earlier.
    PutTable(u"country.dat",
             "1;United States;1\r\n2;Canada;1\r\n3;United Kingdom;44\r\n4;France;33\r\n");
    PutTable(u"manufacturers.dat", "7;acme;Acme Cards\r\n8;globe;Globe Talk\r\n");
    // Network number; dialing code; an empty third field. Here the country comes from the dialing
    // code: 23415 gives code 44, which is United Kingdom, id 3.
    PutTable(u"providers.dat", "31026;1;\r\n23415;44;\r\n");
    // One provider's numbers per dialing code; 0800444 is its number for code 44.
    PutTable(u"acme.dat", "44;0800444;\r\n1;18005550;\r\n");
    phone.devices = {platform::FakeLineDevice{u"Cellular Line"}};
    phone.operatorNumericName = u"23415";  // a British network
    // Yes/No boxes get `answer` and every other box gets OK; every box is also recorded for
    // MessageBoxesShown.
    wm.SetMessageBoxHandler([this](const ui::MessageBoxRecord& box) {
      return (box.type & ui::MB_TYPEMASK) == ui::MB_YESNO ? answer : ui::IDOK;
    });
    AppletTest::SetUp();
    // Clears the settings data shared between the sheet's pages, so no test inherits another's
    // profiles or card settings.
    ResetSettingsData();
  }

  std::u16string Path(std::u16string_view name) {
    return std::u16string(kDir) + std::u16string(name);
  }
  void PutTable(std::u16string_view name, std::string_view text) {
    test::PutTable(files, Path(name), text);
  }
  // profiles.dat as an earlier run of the applet left it.
  void SeedProfiles(const std::vector<ProfileSeed>& seeds, size_t selected = 0) {
    ProfileStore store;
    // The existing file is loaded first, so seeds are added after what it already holds.
    store.Load(files, Path(u"profiles.dat"));
    for (const ProfileSeed& s : seeds) {
      ProfileRecord& p = *store.Get(store.Add());
      p.name.Assign(s.name);
      p.accountNumber.Assign(u"5550001");
      // The PIN goes through the secrets service, so the file holds it protected; a failure stops
      // the seeding.
      ASSERT_TRUE(SetPin(p, kPin, secrets));
      p.providerId = s.providerId;
      p.homeCountryId = s.homeCountryId;
      // Only country 3 gets its code 44; any other seeded home country gets code 0.
      p.homeCountryCode = s.homeCountryId == 3 ? 44 : 0;
    }
    // Index of the profile marked selected in the file.
    store.Select(selected);
    ASSERT_TRUE(store.Save(secrets));
  }
  ProfileStore SavedProfiles() {
    // Read straight from the file, independent of what the applet holds in memory.
    ProfileStore store;
    store.Load(files, Path(u"profiles.dat"));
    return store;
  }

  // The sheet's first page window is the General page.
  Hwnd Page() { return ui::SheetPageWindows(wm, Sheet())[0]; }
  Hwnd PageItem(int id) { return wm.GetDlgItem(Page(), id); }
  // Gives kNoWindow once the dialog has closed, which tests use to tell whether it stayed open.
  Hwnd Dialog() { return wm.FindWindow(ui::kDialogClass, kProfileCaption); }
  Hwnd DialogItem(int id) { return wm.GetDlgItem(Dialog(), id); }
  std::vector<std::u16string> ListTexts(Hwnd list) {
    std::vector<std::u16string> out;
    for (const auto& item : wm.Find(list)->list.items) out.push_back(item.text);
    return out;
  }
  std::u16string Selected(Hwnd list) {
    const auto& l = wm.Find(list)->list;
    // An empty string stands for no selection.
    return l.selection < 0 ? u"" : l.items[static_cast<size_t>(l.selection)].text;
  }
  // Runs the sheet with the steps (each one person's action) and returns once it closed.
  void RunSheet(std::vector<std::function<void()>> steps) {
    Script(std::move(steps));
    // ShowSettingsSheet gives 0 here whether the sheet ends by Done or by Close.
    EXPECT_EQ(ShowSettingsSheet(ui::kNoWindow), 0);
    EXPECT_EQ(Sheet(), ui::kNoWindow) << "the sheet did not close";
  }
  // The steps that fill the open profile dialog and confirm it.
  std::vector<std::function<void()>> FillDialog(std::u16string name, std::u16string account,
                                                std::u16string pin) {
    // The strings are captured by value because the steps run after FillDialog has returned. The
    // last step confirms the dialog through its menu OK.
    return {[=, this] { ASSERT_TRUE(user.TypeText(DialogItem(res::kProfileNameEdit), name)); },
            [=, this] { user.TypeText(DialogItem(res::kAccountNumberEdit), account); },
            [=, this] { user.TypeText(DialogItem(res::kPinEdit), pin); },
            [this] { ASSERT_TRUE(user.ChooseMenuCommand(Dialog(), ui::IDOK)); }};
  }
  std::vector<std::u16string> MessageTexts() {
    std::vector<std::u16string> out;
    for (const auto& box : wm.MessageBoxesShown()) out.push_back(box.text);
    return out;
  }

  FilesFailingOne files;
  platform::MemorySecrets secrets;
  platform::FakeTelephony phone;
  int answer = ui::IDYES;  // to Yes/No questions
};

// Joins two step lists in order; nested calls build longer scripts.
std::vector<std::function<void()>> Then(std::vector<std::function<void()>> a,
                                        std::vector<std::function<void()>> b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(GeneralPageTest, WithoutProfilesEditAndDeleteAreOffAndOkRemovesThePublishedName) {
  schema::Write(registry, schema::kName, u"Old card");
  schema::Write(registry, schema::kCurrentLocation, 3);
  std::string dump;
  RunSheet({[&] {
              // Dump of the page's window tree, searched below for labels and ids.
              dump = ui::DumpWindowTree(wm, Page());
              EXPECT_TRUE(ListTexts(PageItem(res::kProfileList)).empty());
              EXPECT_TRUE(wm.IsWindowEnabled(PageItem(res::kNewProfileButton)));
              EXPECT_FALSE(wm.IsWindowEnabled(PageItem(res::kEditProfileButton)));
              EXPECT_FALSE(wm.IsWindowEnabled(PageItem(res::kDeleteProfileButton)));
            },
            [&] { user.ClickDone(Sheet()); }});
  // Labels and ids the page must show; ids appear as #number in the dump.
  for (const char* text :
       {"\"General\"", "\"Calling:\"", "\"Calling card:\"", "#1001 \"Enable\"", "#1002 \"Disable\"",
        "#1007 \"New...\"", "#1008 \"Edit...\"", "#1009 \"Delete\""}) {
    EXPECT_NE(dump.find(text), std::string::npos) << text << "\n" << dump;
  }
  // With no profile, OK removes the published card name rather than keeping "Old card".
  EXPECT_FALSE(schema::Read(registry, schema::kName).has_value());
  EXPECT_TRUE(files.Get(Path(u"profiles.dat")).has_value());  // the first save makes the file
  EXPECT_TRUE(wm.MessageBoxesShown().empty());
}

// `zorvex-device ui` reaches every control of the page inside the sheet and of the dialog.
TEST_F(GeneralPageTest, TheUiToolReachesEveryControl) {
  // Sends one request as the tool's words and fails the test with the error text when it is not
  // performed.
  auto request = [&](std::vector<std::string> r) {
    std::string payload, error;
    EXPECT_TRUE(ui::PerformUiRequest(wm, r, &payload, &error)) << error;
  };
  bool dialogOpened = false;
  RunSheet({[&] {
              for (int id :
                   {res::kEnableRadio, res::kDisableRadio, res::kProfileList,
                    res::kNewProfileButton, res::kEditProfileButton, res::kDeleteProfileButton}) {
                // Looking up from the sheet reaches the control inside the page.
                EXPECT_EQ(ui::FindControl(wm, Sheet(), id), PageItem(id)) << id;
              }
              request({"click", "0", std::to_string(res::kNewProfileButton)});
            },
            [&] {
              dialogOpened = Dialog() != ui::kNoWindow;
              for (int id : {res::kProfileNameEdit, res::kAccountNumberEdit, res::kPinEdit,
                             res::kCardProviderList, res::kHomeLocationList, res::kDetectButton}) {
                EXPECT_EQ(ui::FindControl(wm, Dialog(), id), DialogItem(id)) << id;
              }
              // Types the name through the tool, as in the check on the saved file below.
              request({"type", "0", std::to_string(res::kProfileNameEdit), "Typed"});
            },
            [&] {
              // A menu command and then a click, each with id 1: these confirm the dialog and then
              // the sheet, since the profile ends up saved and the sheet closed.
              request({"menu", "0", "1"});
            },
            [&] {
              request({"click", "0", "1"});
            }});
  EXPECT_TRUE(dialogOpened);
  ProfileStore saved = SavedProfiles();
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved.Get(0)->name.view(), u"Typed");
}

TEST_F(GeneralPageTest, EnableSwitchShowsAndSavesTheStoredValue) {
  struct Case {
    std::optional<uint32_t> stored;
    int shown;    // the radio button checked at start
    int clicked;  // 0: none
    uint32_t savedAtOk;
  };
  // Nothing stored or 0 shows Disable; any nonzero value such as 2 shows Enable and is saved back
  // as 1.
  const Case cases[] = {{std::nullopt, res::kDisableRadio, 0, 0},
                        {0, res::kDisableRadio, 0, 0},
                        {2, res::kEnableRadio, 0, 1},
                        {1, res::kEnableRadio, res::kDisableRadio, 0},
                        {std::nullopt, res::kDisableRadio, res::kEnableRadio, 1}};
  for (const Case& c : cases) {
    // Each case starts without the stored value, so nothing carries over from the case before.
    registry.DeleteValue(Hive::CurrentUser, schema::kSettingsKey.path, u"Enable");
    if (c.stored) schema::Write(registry, schema::kEnable, *c.stored);
    int shown = 0;
    RunSheet({[&] {
                for (int id : {res::kEnableRadio, res::kDisableRadio}) {
                  // Records whichever of the two radio buttons is checked.
                  if (wm.IsDlgButtonChecked(Page(), id) == ui::BST_CHECKED) shown = id;
                }
                // Case value 0 means no click.
                if (c.clicked) user.Click(PageItem(c.clicked));
              },
              [&] { user.ClickDone(Sheet()); }});
    EXPECT_EQ(shown, c.shown) << c.stored.value_or(99);
    EXPECT_EQ(schema::Read(registry, schema::kEnable), c.savedAtOk) << c.stored.value_or(99);
  }
}

TEST_F(GeneralPageTest, NewEditAndDeleteKeepListStoreAndFileInStep) {
  // Three profiles, with Alpha selected.
  SeedProfiles({{u"Alpha"}, {u"Bravo"}, {u"Charlie"}}, 0);
  Hwnd list = ui::kNoWindow;
  std::vector<std::u16string> afterEdit, afterNew, afterDelete;
  std::u16string selectedAfterEdit, selectedAfterNew, selectedAfterDelete;
  bool buttonsOnAfterDelete = false;
  RunSheet(Then(Then({[&] {
                        list = PageItem(res::kProfileList);
                        EXPECT_EQ(ListTexts(list),
                                  (std::vector<std::u16string>{u"Alpha", u"Bravo", u"Charlie"}));
                        EXPECT_EQ(Selected(list), u"Alpha");
                      },
                      [&] { ASSERT_TRUE(user.Click(PageItem(res::kEditProfileButton))); },
                      // The dialog shows the profile, its PIN masked.
                      [&] {
                        EXPECT_EQ(wm.GetWindowText(DialogItem(res::kProfileNameEdit)), u"Alpha");
                        EXPECT_EQ(wm.GetWindowText(DialogItem(res::kAccountNumberEdit)),
                                  u"5550001");
                        // Seeded provider 7 and home country 3 are preselected by name in the
                        // dialog's lists.
                        EXPECT_EQ(Selected(DialogItem(res::kCardProviderList)), u"Acme Cards");
                        EXPECT_EQ(Selected(DialogItem(res::kHomeLocationList)), u"United Kingdom");
                      },
                      [&] { user.TypeText(DialogItem(res::kProfileNameEdit), u"Alpha renamed"); },
                      [&] { user.ChooseMenuCommand(Dialog(), ui::IDOK); },
                      [&] {
                        // Read after the edit, while the sheet is still open.
                        afterEdit = ListTexts(list);
                        selectedAfterEdit = Selected(list);
                      },
                      [&] { user.Click(PageItem(res::kNewProfileButton)); }},
                     FillDialog(u"Delta", u"123", u"4444")),
                {[&] {
                   afterNew = ListTexts(list);
                   selectedAfterNew = Selected(list);
                 },
                 [&] { user.ChooseItem(list, 1); },  // Charlie
                 [&] { user.Click(PageItem(res::kDeleteProfileButton)); },
                 [&] {
                   afterDelete = ListTexts(list);
                   selectedAfterDelete = Selected(list);
                   // Checked after the delete, while profiles remain.
                   buttonsOnAfterDelete = wm.IsWindowEnabled(PageItem(res::kDeleteProfileButton));
                 },
                 [&] { user.ClickDone(Sheet()); }}));

  // The edited profile shows last and stays selected; a new one is added last and selected.
  EXPECT_EQ(afterEdit, (std::vector<std::u16string>{u"Bravo", u"Charlie", u"Alpha renamed"}));
  EXPECT_EQ(selectedAfterEdit, u"Alpha renamed");
  EXPECT_EQ(afterNew,
            (std::vector<std::u16string>{u"Bravo", u"Charlie", u"Alpha renamed", u"Delta"}));
  EXPECT_EQ(selectedAfterNew, u"Delta");
  // Deleting refills the list in store order and selects the first profile, without asking.
  EXPECT_EQ(afterDelete, (std::vector<std::u16string>{u"Alpha renamed", u"Bravo", u"Delta"}));
  EXPECT_EQ(selectedAfterDelete, u"Alpha renamed");
  EXPECT_TRUE(buttonsOnAfterDelete);
  EXPECT_TRUE(wm.MessageBoxesShown().empty());

  // Store order: Alpha renamed, Bravo, Delta; Charlie is gone and index 0 is selected.
  ProfileStore saved = SavedProfiles();
  ASSERT_EQ(saved.size(), 3u);
  EXPECT_EQ(saved.header().selected, 0);
  EXPECT_EQ(saved.Get(0)->name.view(), u"Alpha renamed");
  EXPECT_EQ(GetPin(*saved.Get(0), secrets), std::u16string(kPin));  // an untouched PIN stays
  EXPECT_EQ(saved.Get(2)->name.view(), u"Delta");
  EXPECT_EQ(GetPin(*saved.Get(2), secrets), u"4444");
  EXPECT_EQ(saved.Get(2)->providerId, 7u);     // the first provider
  EXPECT_EQ(saved.Get(2)->homeCountryId, 3u);  // from the British network
  EXPECT_EQ(saved.Get(2)->homeCountryCode, 44u);
}

TEST_F(GeneralPageTest, EachRunStartsFromTheFileAndDeletingTheLastProfileLeavesNone) {
  // A single profile, deleted twice below.
  SeedProfiles({{u"Only"}});
  schema::Write(registry, schema::kCurrentLocation, 3);
  // A first run whose edits are cancelled: the next run lists the file again, once.
  RunSheet(
      {[&] { user.Click(PageItem(res::kDeleteProfileButton)); }, [&] { user.Close(Sheet()); }});
  std::vector<std::u16string> listed;
  bool editOn = true, deleteOn = true;
  // The list comes from the file again, with "Only" once, and the delete is now confirmed with
  // Done.
  RunSheet({[&] { listed = ListTexts(PageItem(res::kProfileList)); },
            [&] { user.Click(PageItem(res::kDeleteProfileButton)); },
            [&] {
              editOn = wm.IsWindowEnabled(PageItem(res::kEditProfileButton));
              deleteOn = wm.IsWindowEnabled(PageItem(res::kDeleteProfileButton));
            },
            [&] { user.ClickDone(Sheet()); }});
  EXPECT_EQ(listed, std::vector<std::u16string>{u"Only"});
  // With no profile left, Edit and Delete are turned off.
  EXPECT_FALSE(editOn);
  EXPECT_FALSE(deleteOn);
  EXPECT_EQ(SavedProfiles().size(), 0u);
  // The published name goes with the last profile.
  EXPECT_FALSE(schema::Read(registry, schema::kName).has_value());
}

TEST_F(GeneralPageTest, ProfileDialogCutsFieldsAndTakesAnEmptyNameAsCancel) {
  struct Case {
    std::u16string name, account, pin;
    size_t profiles;  // in the file after OK
    std::u16string storedName, storedAccount, storedPin;
  };
  // A 40-character name and a 20-digit string. These are cut to 31 characters for the name and 15
  // for account and PIN.
  const std::u16string forty(40, u'N'), twenty = u"12345678901234567890";
  const Case cases[] = {
      {forty, twenty, twenty, 1, forty.substr(0, 31), twenty.substr(0, 15), twenty.substr(0, 15)},
      {u"", u"999", u"1234", 0, u"", u"", u""},
  };
  for (const Case& c : cases) {
    // Each case starts from empty shared data and no profiles file.
    ResetSettingsData();
    files.RemoveFile(Path(u"profiles.dat"));
    size_t items = 99;
    RunSheet(Then(Then({[&] { user.Click(PageItem(res::kNewProfileButton)); }},
                       FillDialog(c.name, c.account, c.pin)),
                  {[&] {
                     // The dialog closed in both cases, even for the empty name, which adds
                     // nothing.
                     EXPECT_EQ(Dialog(), ui::kNoWindow);
                     items = ListTexts(PageItem(res::kProfileList)).size();
                   },
                   [&] { user.ClickDone(Sheet()); }}));
    EXPECT_EQ(items, c.profiles);
    ProfileStore saved = SavedProfiles();
    ASSERT_EQ(saved.size(), c.profiles);
    // With no profile there are no fields to check.
    if (c.profiles == 0) continue;
    EXPECT_EQ(saved.Get(0)->name.view(), c.storedName);
    EXPECT_EQ(saved.Get(0)->accountNumber.view(), c.storedAccount);
    EXPECT_EQ(GetPin(*saved.Get(0), secrets), c.storedPin);
  }
  // Neither the cutting nor the empty name showed a message.
  EXPECT_TRUE(wm.MessageBoxesShown().empty());
}

// An account number or a PIN holds what the phone dials; anything else would be dropped from
// the dial string without a word. It is refused at entry, the dialog staying open.
TEST_F(GeneralPageTest, AnAccountNumberOrAPinWithWhatIsNotDialedIsRefusedAtEntry) {
  struct Case {
    std::u16string account, pin;
    bool refused;
  };
  // Letters, non-ASCII characters and a space are refused; digits, * and # pass, and empty fields
  // pass.
  const Case cases[] = {
      {u"5550001", u"12ab\u20ac\U0001F600x", true},
      {u"555O001", u"1234", true},  // a letter O among the digits
      {u"5550001", u"12 34", true},
      {u"*31#5550001", u"#4711*", false},
      {u"", u"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::Utf16ToUtf8(c.account + u" / " + c.pin));
    ResetSettingsData();
    files.RemoveFile(Path(u"profiles.dat"));
    // Boxes add up across cases, so each case counts only its own.
    size_t boxesBefore = wm.MessageBoxesShown().size();
    bool stillOpen = false;
    RunSheet(Then(Then({[&] { user.Click(PageItem(res::kNewProfileButton)); }},
                       FillDialog(u"Card", c.account, c.pin)),
                  {[&] {
                     stillOpen = Dialog() != ui::kNoWindow;
                     // A refused dialog stays open, so it is cancelled to let the sheet finish.
                     if (stillOpen) user.ChooseMenuCommand(Dialog(), ui::IDCANCEL);
                   },
                   [&] { user.ClickDone(Sheet()); }}));
    EXPECT_EQ(stillOpen, c.refused);
    const auto& boxes = wm.MessageBoxesShown();
    ASSERT_EQ(boxes.size(), boxesBefore + (c.refused ? 1 : 0));
    ProfileStore saved = SavedProfiles();
    if (c.refused) {
      EXPECT_EQ(boxes.back().text,
                u"The account number and the PIN can hold only what a phone dials: the digits 0 "
                u"to 9, * and #.");
      EXPECT_EQ(boxes.back().type & ui::MB_ICONMASK, ui::MB_ICONEXCLAMATION);
      // After a refusal the Done saves no profile.
      EXPECT_EQ(saved.size(), 0u);
    } else {
      ASSERT_EQ(saved.size(), 1u);
      EXPECT_EQ(saved.Get(0)->accountNumber.view(), c.account);
      EXPECT_EQ(GetPin(*saved.Get(0), secrets), c.pin);
    }
  }
}

TEST_F(GeneralPageTest, CancelKeepsAnEditedProfileAsItWas) {
  SeedProfiles({{u"Alpha"}, {u"Bravo"}});
  std::vector<std::u16string> listed;
  RunSheet({[&] { user.Click(PageItem(res::kEditProfileButton)); },
            [&] { user.TypeText(DialogItem(res::kProfileNameEdit), u"Changed"); },
            [&] { user.TypeText(DialogItem(res::kPinEdit), u"1"); },
            [&] { user.ChooseMenuCommand(Dialog(), ui::IDCANCEL); },
            [&] { listed = ListTexts(PageItem(res::kProfileList)); },
            [&] { user.ClickDone(Sheet()); }});
  // Cancel left the list as it was.
  EXPECT_EQ(listed, (std::vector<std::u16string>{u"Alpha", u"Bravo"}));
  ProfileStore saved = SavedProfiles();
  EXPECT_EQ(saved.Get(0)->name.view(), u"Alpha");
  // The PIN typed before Cancel was not stored.
  EXPECT_EQ(GetPin(*saved.Get(0), secrets), std::u16string(kPin));
}

TEST_F(GeneralPageTest, AProfileWithoutHomeLocationGetsTheNetworksCountry) {
  // Provider 8 and home country 0: a profile without a home location.
  SeedProfiles({{u"Alpha", 8, 0}});
  std::u16string provider, location;
  RunSheet({[&] { user.Click(PageItem(res::kEditProfileButton)); },
            [&] {
              provider = Selected(DialogItem(res::kCardProviderList));
              location = Selected(DialogItem(res::kHomeLocationList));
            },
            [&] { user.ChooseMenuCommand(Dialog(), ui::IDOK); }, [&] { user.ClickDone(Sheet()); }});
  EXPECT_EQ(provider, u"Globe Talk");
  EXPECT_EQ(location, u"United Kingdom");  // from the British network
  ProfileStore saved = SavedProfiles();
  // OK stores the network's country and its code 44, filled in by the dialog.
  EXPECT_EQ(saved.Get(0)->homeCountryId, 3u);
  EXPECT_EQ(saved.Get(0)->homeCountryCode, 44u);
  EXPECT_EQ(GetPin(*saved.Get(0), secrets), std::u16string(kPin));
}

// An empty provider table is a damaged one: the message, then the dialog goes on with the
// profile's fields, its lists left as they are; OK stores the list's error value as provider.
TEST_F(GeneralPageTest, WithoutCardProvidersTheProviderIsStoredWithAllBitsSet) {
  // The manufacturers table exists but is empty.
  PutTable(u"manufacturers.dat", "");
  size_t providers = 99, locations = 99;
  RunSheet(Then(Then({[&] { user.Click(PageItem(res::kNewProfileButton)); },
                      [&] {
                        // Both lists stay empty, the location list too, although country.dat is
                        // intact.
                        providers = ListTexts(DialogItem(res::kCardProviderList)).size();
                        locations = ListTexts(DialogItem(res::kHomeLocationList)).size();
                      }},
                     FillDialog(u"Bare", u"1", u"")),
                {[&] { user.ClickDone(Sheet()); }}));
  EXPECT_EQ(providers, 0u);
  EXPECT_EQ(locations, 0u);
  // Only the damaged-table message appears; filling and confirming show nothing else.
  EXPECT_EQ(MessageTexts(),
            std::vector<std::u16string>{u"Unable to load file !\n\n" + Path(u"manufacturers.dat")});
  ProfileStore saved = SavedProfiles();
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved.Get(0)->providerId, 0xFFFFFFFFu);
  // No location was listed, so country and code stay 0.
  EXPECT_EQ(saved.Get(0)->homeCountryId, 0u);
  EXPECT_EQ(saved.Get(0)->homeCountryCode, 0u);
}

TEST_F(GeneralPageTest, DetectTakesTheFirstCountryOfTheCodeAndTheFirstFillTheLast) {
  phone.operatorNumericName = u"31026";  // dialing code 1: United States, then Canada
  std::u16string atStart, afterDetect, afterFailedDetect;
  RunSheet({[&] { user.Click(PageItem(res::kNewProfileButton)); },
            [&] { atStart = Selected(DialogItem(res::kHomeLocationList)); },
            [&] { user.Click(DialogItem(res::kDetectButton)); },
            [&] {
              afterDetect = Selected(DialogItem(res::kHomeLocationList));
              // 99999 is not in providers.dat, so the next Detect fails.
              phone.operatorNumericName = u"99999";
            },
            [&] { user.Click(DialogItem(res::kDetectButton)); },
            [&] { afterFailedDetect = Selected(DialogItem(res::kHomeLocationList)); },
            [&] { user.ChooseMenuCommand(Dialog(), ui::IDCANCEL); }, [&] { user.Close(Sheet()); }});
  // The first fill takes Canada, the later of code 1 in table order; Detect takes the earlier,
  // United States.
  EXPECT_EQ(atStart, u"Canada");
  EXPECT_EQ(afterDetect, u"United States");
  EXPECT_EQ(afterFailedDetect, u"United States");  // the choice stays as it was
  // The one box is the failed detection's.
  ASSERT_EQ(wm.MessageBoxesShown().size(), 1u);
  const ui::MessageBoxRecord& box = wm.MessageBoxesShown()[0];
  EXPECT_EQ(box.text, u"Autodetection failed !");
  EXPECT_EQ(box.caption, u"Orvane Zorvex");
  EXPECT_EQ(box.type & ui::MB_ICONMASK, ui::MB_ICONEXCLAMATION);
}

// A network whose table line names its country: the first fill and Detect both choose it,
// not the last or the first country of its dialing code.
TEST_F(GeneralPageTest, ANetworkThatNamesItsCountryIsChosenByTheFirstFillAndByDetect) {
  // The third field names the country: 31026 gives id 1, United States, and 30272 gives id 2,
  // Canada.
  PutTable(u"providers.dat", "31026;1;1\r\n30272;1;2\r\n");
  phone.operatorNumericName = u"31026";  // the United States' (the last of code 1 is Canada)
  std::u16string atStart, afterDetect;
  RunSheet({[&] { user.Click(PageItem(res::kNewProfileButton)); },
            [&] {
              atStart = Selected(DialogItem(res::kHomeLocationList));
              phone.operatorNumericName = u"30272";  // Canada's (the first of code 1: the US)
            },
            [&] { user.Click(DialogItem(res::kDetectButton)); },
            [&] { afterDetect = Selected(DialogItem(res::kHomeLocationList)); },
            [&] { user.ChooseMenuCommand(Dialog(), ui::IDCANCEL); }, [&] { user.Close(Sheet()); }});
  EXPECT_EQ(atStart, u"United States");
  // Detect follows the named country rather than the first of code 1.
  EXPECT_EQ(afterDetect, u"Canada");
  EXPECT_TRUE(wm.MessageBoxesShown().empty());
}

TEST_F(GeneralPageTest, ATableThatCannotBeLoadedIsReportedAndTheDialogGoesOn) {
  // With the file missing the message says "open"; an empty file says "load", as in the test
  // above.
  files.RemoveFile(Path(u"manufacturers.dat"));
  SeedProfiles({{u"Alpha"}});
  std::u16string name;
  RunSheet({[&] { user.Click(PageItem(res::kEditProfileButton)); },
            [&] { name = wm.GetWindowText(DialogItem(res::kProfileNameEdit)); },
            [&] { user.ChooseMenuCommand(Dialog(), ui::IDCANCEL); }, [&] { user.Close(Sheet()); }});
  // The dialog still shows the profile's fields after the message.
  EXPECT_EQ(name, u"Alpha");
  EXPECT_EQ(MessageTexts(),
            std::vector<std::u16string>{u"Unable to open file !\n\n" + Path(u"manufacturers.dat")});
}

TEST_F(GeneralPageTest, OkSavesBothFilesAndPublishesTheSelectedProfile) {
  // Travel card, index 1, is the selected profile.
  SeedProfiles({{u"Home card"}, {u"Travel card"}}, 1);
  schema::Write(registry, schema::kCurrentLocation, 3);  // the Card settings page was not shown
  schema::Write(registry, schema::kEnable, 0);
  RunSheet({[&] {
              // What the Card settings page would have edited: a dialing setup for the card.
              CardSettingsStore& cards = TheSettingsData().cardSettings;
              cards.Load(files, Path(u"settings.dat"));
              // Access number for the international call kind of provider 7's setup.
              SetAccessNumber(cards.FindOrCreate(7, 44, 44), CallKind::International, u"0800999");
              user.Click(PageItem(res::kEnableRadio));
            },
            [&] { user.ClickDone(Sheet()); }});
  EXPECT_EQ(schema::Read(registry, schema::kEnable), 1u);
  // The stored current location stays as it was.
  EXPECT_EQ(schema::Read(registry, schema::kCurrentLocation), 3u);
  EXPECT_EQ(schema::Read(registry, schema::kName), u"Travel card");
  EXPECT_EQ(schema::Read(registry, schema::kAccountNumber), u"5550001");
  EXPECT_EQ(schema::Read(registry, schema::kHomeCountryCode), 44u);
  EXPECT_EQ(schema::Read(registry, schema::kCountryCode), 44u);
  EXPECT_FALSE(schema::Read(registry, schema::kCountryName).has_value());  // page never shown
  auto pin = schema::Read(registry, schema::kPin);
  ASSERT_TRUE(pin.has_value());
  // The published PIN is protected, and unprotecting it gives back the seeded PIN.
  EXPECT_TRUE(platform::IsProtected(*pin));
  EXPECT_EQ(secrets.Unprotect(*pin), std::u16string(kPin));
  // Kind 0's key holds the number set for CallKind::International above.
  EXPECT_EQ(schema::Read(registry, schema::kAccessNumber, schema::TypeCheck::Lenient,
                         &schema::CallKindKeyOf(0)),
            u"0800999");
  EXPECT_EQ(schema::Read(registry, schema::kAccessNumber, schema::TypeCheck::Lenient,
                         &schema::CallKindKeyOf(1)),
            u"0800444");  // the provider's first number for the location
  CardSettingsStore saved;
  // settings.dat was written with the one setup made above.
  ASSERT_TRUE(saved.Load(files, Path(u"settings.dat")));
  ASSERT_EQ(saved.size(), 1u);
  // The file keeps Travel card as selected.
  EXPECT_EQ(SavedProfiles().header().selected, 1);
  EXPECT_TRUE(wm.MessageBoxesShown().empty());
}

// A person's PIN is never readable: not in a file, not in the registry, not in a dump.
TEST_F(GeneralPageTest, ThePinIsNeitherStoredNorShownInPlainText) {
  schema::Write(registry, schema::kCurrentLocation, 3);
  const std::u16string pin = u"86420975";
  std::string dumpWhileTyping, dumpWhileEditing;
  RunSheet(Then(Then({[&] { user.Click(PageItem(res::kNewProfileButton)); }},
                     {[&] { user.TypeText(DialogItem(res::kProfileNameEdit), u"Card"); },
                      [&] { user.TypeText(DialogItem(res::kPinEdit), pin); },
                      [&] { dumpWhileTyping = ui::DumpTopLevels(wm); },
                      [&] { user.ChooseMenuCommand(Dialog(), ui::IDOK); },
                      [&] { user.Click(PageItem(res::kEditProfileButton)); },
                      [&] {
                        // The field holds the PIN, so that OK keeps it; it shows bullets.
                        EXPECT_EQ(wm.GetWindowText(DialogItem(res::kPinEdit)), pin);
                        dumpWhileEditing = ui::DumpTopLevels(wm);
                      },
                      [&] { user.ChooseMenuCommand(Dialog(), ui::IDOK); }}),
                {[&] { user.ClickDone(Sheet()); }}));
  // The PIN is searched both as UTF-8 and as little-endian UTF-16 bytes.
  const std::string utf8 = platform::Utf16ToUtf8(pin);
  for (const std::string* dump : {&dumpWhileTyping, &dumpWhileEditing}) {
    EXPECT_EQ(dump->find(utf8), std::string::npos) << *dump;
    // The PIN field's line in the dump, up to its end.
    size_t field = dump->find("#1035 ");
    ASSERT_NE(field, std::string::npos) << *dump;
    std::string line = dump->substr(field, dump->find('\n', field) - field);
    // Eight bullets, one for each PIN character.
    EXPECT_EQ(line.find("#1035 \"••••••••\""), 0u) << line;
    EXPECT_NE(line.find("masked"), std::string::npos) << line;
  }
  std::string utf16le;
  for (char16_t c : pin) utf16le += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
  // At least one file exists, so the scan below checks something.
  ASSERT_FALSE(files.List().empty());
  for (const std::u16string& path : files.List()) {
    std::string bytes = *files.Get(path);
    EXPECT_EQ(bytes.find(utf8), std::string::npos) << platform::Utf16ToUtf8(path);
    EXPECT_EQ(bytes.find(utf16le), std::string::npos) << platform::Utf16ToUtf8(path);
  }
  // Walks the settings key and each subkey below it, checking every value's bytes.
  std::function<void(std::u16string)> scan = [&](std::u16string key) {
    for (const auto& v : zorvex::test::ValuesOf(registry, Hive::CurrentUser, key)) {
      std::string bytes(v.data.begin(), v.data.end());
      EXPECT_EQ(bytes.find(utf16le), std::string::npos) << platform::Utf16ToUtf8(v.name);
      EXPECT_EQ(bytes.find(utf8), std::string::npos) << platform::Utf16ToUtf8(v.name);
    }
    for (const auto& sub : zorvex::test::SubkeysOf(registry, Hive::CurrentUser, key))
      scan(key + u"\\" + sub);
  };
  scan(std::u16string(schema::kSettingsKey.path));
  ASSERT_TRUE(schema::Read(registry, schema::kPin).has_value());  // published, protected
  ProfileStore saved = SavedProfiles();
  ASSERT_EQ(saved.size(), 1u);
  // The file holds the PIN in a form GetPin can read back.
  EXPECT_EQ(GetPin(*saved.Get(0), secrets), pin);
}

TEST_F(GeneralPageTest, APinThatCannotBeProtectedIsNeverStoredAndTheDialogSaysSo) {
  bool stillOpen = false;
  RunSheet({[&] { user.Click(PageItem(res::kNewProfileButton)); },
            [&] { user.TypeText(DialogItem(res::kProfileNameEdit), u"Card"); },
            [&] { user.TypeText(DialogItem(res::kPinEdit), u"2468"); },
            [&] {
              // Protecting now fails, after the PIN was typed and just before OK.
              secrets.FailProtect(true);
              user.ChooseMenuCommand(Dialog(), ui::IDOK);
            },
            [&] {
              stillOpen = Dialog() != ui::kNoWindow;
              EXPECT_EQ(TheSettingsData().profiles.size(), 0u);  // nothing half-made
            },
            [&] { user.TypeText(DialogItem(res::kPinEdit), u""); },  // without a PIN, then
            [&] { user.ChooseMenuCommand(Dialog(), ui::IDOK); }, [&] { user.ClickDone(Sheet()); }});
  EXPECT_TRUE(stillOpen);
  // One message, naming the PIN.
  ASSERT_EQ(wm.MessageBoxesShown().size(), 1u);
  EXPECT_NE(wm.MessageBoxesShown()[0].text.find(u"PIN"), std::u16string::npos);
  ProfileStore saved = SavedProfiles();
  ASSERT_EQ(saved.size(), 1u);
  // Saved after the PIN was emptied, so the stored PIN is empty.
  EXPECT_EQ(GetPin(*saved.Get(0), secrets), u"");
}

// A save that fails is said, by name, with what was saved, and the sheet stays open with
// everything entered; the registry changes only once both files are saved, all at once. The
// next OK, once the disk takes it, saves it all.
TEST_F(GeneralPageTest, AFailedSaveIsReportedByNameAndTheSheetStaysOpen) {
  struct Case {
    const char* what;
    std::u16string failingFile;
    bool failRegistry;
    std::u16string named;
    std::u16string saved;
  };
  // Text that follows the "Saved:" line in every failed save.
  const std::u16string unchanged =
      u"Nothing changed in the registry: calls go on with the switch and the card as they were "
      u"published before.\n";
  // Case fields: the file that fails, whether registry writes fail, the name in the message and
  // the "Saved:" line.
  const Case cases[] = {
      {"profiles", u"profiles.dat", false, u"profiles.dat", u"Saved: settings.dat\n"},
      {"card settings", u"settings.dat", false, u"settings.dat", u"Saved: profiles.dat\n"},
      {"registry", u"", true,
       u"the settings in the registry (in use by another program, or it cannot be written)",
       u"Saved: profiles.dat, settings.dat\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetSettingsData();
    // Failing is cleared before seeding, so the seeds reach the file.
    files.failing.clear();
    files.RemoveFile(Path(u"profiles.dat"));
    SeedProfiles({{u"Alpha"}});
    schema::Write(registry, schema::kCurrentLocation, 3);
    platform::FaultPlan plan;
    // The applet writes through the fault wrapper; the test reads the plain registry to see what
    // was published.
    platform::FaultyRegistry faulty(registry, plan);
    env.registry = &faulty;
    // The chosen file's replace fails from now until cleared after the first OK.
    files.failing = c.failingFile;
    size_t boxesBefore = wm.MessageBoxesShown().size();
    bool openAfterFirstOk = false;
    std::optional<std::u16string> published;
    // No name is published, so any published name comes from this case.
    schema::Delete(registry, schema::kName);
    std::vector<std::u16string> listed;
    RunSheet(Then(Then({[&] {
                         // What the Card settings page would have edited.
                         CardSettingsStore& cards = TheSettingsData().cardSettings;
                         cards.Load(files, Path(u"settings.dat"));
                         SetAccessNumber(cards.FindOrCreate(7, 44, 44), CallKind::Local, u"1");
                         user.Click(PageItem(res::kNewProfileButton));
                       }},
                       FillDialog(u"Bravo", u"42", u"1357")),
                  {[&] {
                     // Only the OK meets the fault: the applet reads its key while it runs.
                     plan.Arm(platform::FaultOp::RegistryWrite, c.failRegistry ? 1 : 0,
                              platform::FaultPlan::kPersistent);
                     // First OK, which meets the armed fault or the failing file.
                     user.ClickDone(Sheet());
                   },
                   [&] {
                     // After the first OK: the sheet is still open and the profile list still
                     // holds both profiles.
                     openAfterFirstOk = Sheet() != ui::kNoWindow;
                     published = schema::Read(registry, schema::kName);
                     listed = ListTexts(PageItem(res::kProfileList));
                     // Faults are cleared so the second OK saves and publishes everything.
                     files.failing.clear();
                     plan.Disarm();
                   },
                   [&] { user.ClickDone(Sheet()); }}));
    // The fixture's registry is restored before the checks and the next case.
    env.registry = &registry;
    EXPECT_TRUE(openAfterFirstOk);
    EXPECT_EQ(listed, (std::vector<std::u16string>{u"Alpha", u"Bravo"}));
    ASSERT_EQ(wm.MessageBoxesShown().size(), boxesBefore + 1);
    const ui::MessageBoxRecord& box = wm.MessageBoxesShown().back();
    // rfind from 0 checks that the text starts with this; any text after the prefix is allowed.
    EXPECT_EQ(box.text.rfind(u"Could not save:\n" + c.named + u"\n\n" + c.saved + unchanged, 0), 0u)
        << platform::Utf16ToUtf8(box.text);
    // Whatever failed, the registry kept the card published before: none was.
    EXPECT_FALSE(published.has_value());
    // Caption of the message box; its icon is checked next.
    EXPECT_EQ(box.caption, u"Orvane Zorvex");
    EXPECT_EQ(box.type & ui::MB_ICONMASK, ui::MB_ICONEXCLAMATION);
    // The second OK saved everything the person had entered.
    ProfileStore saved = SavedProfiles();
    // The second OK saved the profile made before the failure.
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved.Get(1)->name.view(), u"Bravo");
    EXPECT_EQ(GetPin(*saved.Get(1), secrets), u"1357");
    // Publishing happened on the second OK.
    EXPECT_EQ(schema::Read(registry, schema::kName), u"Bravo");
  }
}

// A file read only in part is replaced only when the person agrees, and only once a copy of it
// is kept; otherwise it stays as it is and the sheet stays open.
TEST_F(GeneralPageTest, SavingOverADamagedFileAsksAndKeepsACopy) {
  // Two profiles; the file is then cut to damage the second.
  SeedProfiles({{u"Alpha"}, {u"Bravo"}});
  std::string damaged = *files.Get(Path(u"profiles.dat"));
  damaged.resize(damaged.size() - 20);  // the second record cut short
  files.Put(Path(u"profiles.dat"), damaged);
  // The copy's name carries the stamp made from the fixture clock's time.
  const std::u16string stamp = DamagedStamp(clock.Now());
  const std::u16string copy = Path(u"profiles.dat.damaged-") + stamp;
  struct Case {
    int answer;
    bool copyFails;
    bool closes;
    std::u16string laterBox;  // after the question; empty: none
  };
  const Case cases[] = {
      {ui::IDNO, false, false, u""},
      {ui::IDYES, true, false,
       u"Could not save:\nprofiles.dat (no copy of the damaged file could be kept)\n"},
      {ui::IDYES, false, true, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer == ui::IDNO ? "no" : c.copyFails ? "yes, no copy" : "yes");
    answer = c.answer;
    // The copy path fails by its own name; u"profiles.dat" alone would not match it by suffix.
    files.failing = c.copyFails ? u"profiles.dat.damaged-" + stamp : u"";
    bool openAfterOk = false;
    size_t boxesBefore = wm.MessageBoxesShown().size();
    // Done, then a Close only if the sheet stayed open.
    Script({[&] { user.ClickDone(Sheet()); },
            [&] {
              openAfterOk = Sheet() != ui::kNoWindow;
              if (openAfterOk) user.Close(Sheet());
            }});
    // Called directly; its result is not checked here.
    ShowSettingsSheet(ui::kNoWindow);
    EXPECT_EQ(openAfterOk, !c.closes);
    const auto& boxes = wm.MessageBoxesShown();
    // The question always comes; a second box comes only when the copy fails.
    ASSERT_EQ(boxes.size(), boxesBefore + (c.laterBox.empty() ? 1 : 2));
    const ui::MessageBoxRecord& question = boxes[boxesBefore];
    EXPECT_EQ(question.text.rfind(u"\"profiles.dat\" could not be read whole", 0), 0u)
        << platform::Utf16ToUtf8(question.text);
    EXPECT_EQ(question.type & ui::MB_TYPEMASK, ui::MB_YESNO);
    if (!c.laterBox.empty()) {
      EXPECT_EQ(boxes.back().text.rfind(c.laterBox, 0), 0u)
          << platform::Utf16ToUtf8(boxes.back().text);
    }
    if (!c.closes) {
      // No and a failed copy both leave the file and its copy untouched.
      EXPECT_EQ(*files.Get(Path(u"profiles.dat")), damaged);  // untouched
      EXPECT_FALSE(files.Get(copy).has_value());
    }
  }
  // After Yes: the damaged file kept beside the new one, byte for byte.
  ASSERT_TRUE(files.Get(copy).has_value());
  EXPECT_EQ(*files.Get(copy), damaged);
  // Only the record that could be read was saved: 2 seeded, 1 read whole.
  EXPECT_EQ(SavedProfiles().size(), 1u);
}

// The device's registry held by another writer (a second connection in BEGIN IMMEDIATE) all
// through the OK: the OK waits only briefly, then says that profiles.dat was saved and that
// nothing changed in the registry; the card published before stays whole, and the sheet is
// open, answering, while the lock still lasts. Once it is gone the next OK publishes.
TEST_F(GeneralPageTest, ARegistryHeldByAnotherWriterLeavesTheCardWholeAndTheSheetAnswering) {
  test::TempDir dir;
  std::string error;
  // A real SQLite-backed registry in a temporary folder, used by the applet for this test.
  auto sqlite = platform::SqliteRegistry::Open(dir.path() / "registry.db", &error);
  ASSERT_TRUE(sqlite) << error;
  env.registry = sqlite.get();
  schema::Write(*sqlite, schema::kInstallDir, kDir);
  schema::Write(*sqlite, schema::kCurrentLocation, 3);
  // The card published before the sheet runs.
  schema::Write(*sqlite, schema::kName, u"Card before");
  schema::Write(*sqlite, schema::kAccountNumber, u"111");
  SeedProfiles({{u"Alpha"}});

  sqlite3* holder = nullptr;
  // A second connection; BEGIN IMMEDIATE gives it the write lock until its ROLLBACK.
  ASSERT_EQ(sqlite3_open((dir.path() / "registry.db").c_str(), &holder), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  bool openWhileLocked = false;
  std::optional<std::u16string> name, account;
  RunSheet({[&] { user.ClickDone(Sheet()); },
            [&] {
              // Checked while the lock is still held.
              openWhileLocked = Sheet() != ui::kNoWindow;
              name = schema::Read(*sqlite, schema::kName);
              account = schema::Read(*sqlite, schema::kAccountNumber);
              // Releasing the lock lets the next OK publish.
              sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
            },
            [&] { user.ClickDone(Sheet()); }});
  // The holder connection is closed and the fixture's registry restored.
  sqlite3_close(holder);
  env.registry = &registry;

  EXPECT_TRUE(openWhileLocked);
  // The card published before is still whole after the failed OK.
  EXPECT_EQ(name, u"Card before");
  EXPECT_EQ(account, u"111");
  ASSERT_EQ(wm.MessageBoxesShown().size(), 1u);
  EXPECT_EQ(wm.MessageBoxesShown()[0].text,
            u"Could not save:\n"
            u"the settings in the registry (in use by another program, or it cannot be written)\n"
            u"\n"
            u"Saved: profiles.dat\n"
            u"Nothing changed in the registry: calls go on with the switch and the card as they "
            u"were published before.\n"
            u"\n"
            u"Nothing you entered is lost: the settings stay open. Tap OK to try again, or Cancel "
            u"to leave without saving.");
  // The second OK published the seeded profile.
  EXPECT_EQ(schema::Read(*sqlite, schema::kName), u"Alpha");
  EXPECT_EQ(schema::Read(*sqlite, schema::kAccountNumber), u"5550001");
}

}  // namespace
}  // namespace zorvex::applet
