// The keypad build: sorted lists, the call-type list, the spinner's step over the published
// item, the right soft key that dials the number unchanged, and the kind-of-call controls of
// both builds.
#include <gtest/gtest.h>

#include "dialgate/dialog_procs.h"
#include "tests/dialgate/dialgate_fixture.h"

namespace zorvex::dialgate {
namespace {

using namespace platform::ui;
using Strings = std::vector<std::u16string>;

void Ok(const UserActions::Outcome& outcome) { EXPECT_TRUE(outcome.ok) << outcome.error; }

// The four cases of domestic and at home, in the radio buttons of the touch build and in the
// call-type list of the keypad build.
TEST_F(DialgateTest, KindOfCallControlsInBothBuilds) {
  // What each build shows, stated per case: the radio buttons checked and shown in the touch
  // build, the call-type list's second item and its selection in the keypad build.
  struct Row {
    const char* name;
    uint32_t location;
    std::u16string_view locationName;
    std::u16string_view number;
    bool internationalChecked, localChecked, homeChecked;
    bool localShown, homeShown;
    std::u16string_view secondCallType;
    int callTypeSelected;
  };
  const Row rows[] = {
      {"domestic at home", kUnitedKingdom, u"United Kingdom", u"020 7946 0999",  //
       false, true, false, true, false, u"Local call", 1},
      {"domestic abroad", kFrance, u"France", u"020 7946 0999",  //
       false, false, true, false, true, u"Home call", 1},
      {"international at home", kUnitedKingdom, u"United Kingdom", u"+33 1 99 00 01 23",  //
       true, false, false, true, false, u"Local call", 0},
      {"international abroad", kFrance, u"France", u"+1 212 555 0199",  //
       true, false, false, false, true, u"Home call", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Publish(row.location, row.locationName);
    Run(Build::Touch, row.number, {[&] {
          EXPECT_EQ(Checked(res::kInternationalRadio), row.internationalChecked);
          EXPECT_EQ(Checked(res::kLocalRadio), row.localChecked);
          EXPECT_EQ(Checked(res::kHomeRadio), row.homeChecked);
          EXPECT_TRUE(Visible(res::kInternationalRadio));
          EXPECT_EQ(Visible(res::kLocalRadio), row.localShown);
          EXPECT_EQ(Visible(res::kHomeRadio), row.homeShown);
          Ok(user.PressSoftKey(Dialog(), SoftKey::kRight));
        }});
    Run(Build::Keypad, row.number, {[&] {
          EXPECT_EQ(Items(res::kCallTypeList),
                    (Strings{u"International call", std::u16string(row.secondCallType)}));
          EXPECT_EQ(Selection(res::kCallTypeList), row.callTypeSelected);
          Ok(user.PressKey(VK_ESCAPE));
        }});
  }
  EXPECT_TRUE(Dialed().empty());
}

// From the data files the three lists are sorted, item data follows each item, and the access
// number stored with the card settings is added to the provider's and selected.
TEST_F(DialgateTest, KeypadListsAreSortedAndTheStoredAccessNumberIsChosen) {
  SaveStores(kBusiness);
  SetCurrentLocation(kUnitedKingdom);
  size_t objects = wm.LiveObjects();
  intptr_t result =
      Run(Build::Keypad, u"020 7946 0999", {[&] {
            EXPECT_EQ(Items(res::kProfileList), (Strings{u"Alpha", u"Business", u"Travel card"}));
            EXPECT_EQ(ItemData(res::kProfileList), (std::vector<intptr_t>{2, 1, 0}));
            EXPECT_EQ(Selection(res::kProfileList), 1);
            EXPECT_EQ(Items(res::kLocationList),
                      (Strings{u"France", u"Germany", u"United Kingdom", u"United States"}));
            EXPECT_EQ(ItemData(res::kLocationList),
                      (std::vector<intptr_t>{kFrance, 276, kUnitedKingdom, 840}));
            EXPECT_EQ(Selection(res::kLocationList), 2);
            EXPECT_EQ(Items(res::kAccessList),
                      (Strings{u"0101000", u"02079460120", u"07700900120 (mobile)"}));
            EXPECT_EQ(Selection(res::kAccessList), 0);
            EXPECT_TRUE(Enabled(res::kAccessList));
            // The labels are set in a bold 9-point font while the dialog is shown.
            for (int label : {res::kProfileLabel, res::kAccessLabel, res::kCallTypeLabel,
                              res::kLocationLabel}) {
              const LogFont* font = wm.FontOf(State(label).font);
              ASSERT_NE(font, nullptr) << label;
              EXPECT_EQ(font->weight, 600);
              EXPECT_EQ(font->height, -12);
            }
            Ok(user.Spin(Item(res::kAccessSpinner), 2));
            EXPECT_EQ(Selection(res::kAccessList), 2);
            Ok(user.PressSoftKey(Dialog(), SoftKey::kLeft));
          }});
  EXPECT_EQ(result, IDCANCEL);
  // The entry's comment is dialable text only where the filter keeps it.
  EXPECT_EQ(Dialed(), Strings{u"07700900120"});
  EXPECT_EQ(UseNumber(), u"020 7946 099977700021357");
  EXPECT_EQ(wm.LiveObjects(), objects) << "the label font outlived the dialog";
}

// With the published defaults the profile list holds only the published name; one step of its
// spinner rebuilds the list from the data files and lands one step away from the store's
// selected profile. Once on the data files a step is just the list's own.
TEST_F(DialgateTest, KeypadSpinStepIsAppliedAfterTheFullFill) {
  struct Row {
    int step;
    int landsOn;     // index in the sorted list Alpha, Business, Travel card
    Strings access;  // the new profile's access numbers from France
    int accessSelected;
    int afterSecondStep;
  };
  const Row rows[] = {
      {+1, 2, {u"0199000101 (Paris)", u"0800111"}, 1, 0},  // Travel card, then wraps to Alpha
      {-1, 0, {u"0199000101 (Paris)"}, 0, 2},              // Alpha, then wraps to Travel card
  };
  Publish(kFrance, u"France", kBusiness);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.step);
    Run(Build::Keypad, u"020 7946 0999", {[&] {
          EXPECT_EQ(Items(res::kProfileList), Strings{u"Business"});
          EXPECT_EQ(TableReads(), 0);
          Ok(user.Spin(Item(res::kProfileSpinner), row.step));
          EXPECT_EQ(Items(res::kProfileList), (Strings{u"Alpha", u"Business", u"Travel card"}));
          EXPECT_EQ(Selection(res::kProfileList), row.landsOn);
          EXPECT_EQ(Items(res::kAccessList), row.access);
          EXPECT_EQ(Selection(res::kAccessList), row.accessSelected);
          Ok(user.Spin(Item(res::kProfileSpinner), row.step));
          EXPECT_EQ(Selection(res::kProfileList), row.afterSecondStep);
          Ok(user.PressKey(VK_ESCAPE));
        }});
  }
}

// Expanding the profile or the location spinner into its full list needs the data files.
TEST_F(DialgateTest, KeypadExpandingAListFallsBackToTheDataFiles) {
  Publish(kFrance, u"France");
  for (int spinner : {res::kProfileSpinner, res::kLocationSpinner}) {
    Run(Build::Keypad, u"020 7946 0999", {[&] {
          EXPECT_EQ(Items(res::kLocationList), Strings{u"France"});
          Ok(user.Expand(Item(spinner)));
          EXPECT_EQ(Items(res::kProfileList).size(), 3u);
          EXPECT_EQ(Items(res::kLocationList).size(), 4u);
          EXPECT_EQ(Selection(res::kLocationList), 0);  // France, sorted first
          Ok(user.PressKey(VK_ESCAPE));
        }});
  }
}

// The right soft key goes on without the card; only Cancel itself ends without a call.
TEST_F(DialgateTest, KeypadRightSoftKeyDialsTheNumberUnchanged) {
  Publish(kFrance, u"France");
  EXPECT_EQ(Run(Build::Keypad, u"+1 (212) 555-0199",
                {[&] { Ok(user.PressSoftKey(Dialog(), SoftKey::kRight)); }}),
            IDCANCEL);
  EXPECT_EQ(Dialed(), Strings{u"+1 212 5550199"});
  EXPECT_EQ(myMade, (std::vector<uint32_t>{3, 2}));

  EXPECT_EQ(Run(Build::Keypad, u"+1 (212) 555-0199", {[&] { Ok(user.PressKey(VK_ESCAPE)); }}),
            IDCANCEL);
  EXPECT_EQ(Dialed().size(), 1u);
}

TEST_F(DialgateTest, KeypadTalkComposesFromThePublishedDefaults) {
  Publish(kFrance, u"France");
  Run(Build::Keypad, u"+1 212 555 0199", {[&] {
        EXPECT_EQ(Items(res::kAccessList), Strings{u"0800999"});
        EXPECT_FALSE(Enabled(res::kAccessList));
        Ok(user.PressSoftKey(Dialog(), SoftKey::kLeft));
      }});
  EXPECT_EQ(Dialed(), Strings{u"0800999W5550001,,,864212125550199"});
  EXPECT_EQ(TableReads(), 1);  // the classification's country table
}

// The keypad dialog ends its program's loop on its private message, with exit code 0.
TEST_F(DialgateTest, KeypadQuitMessageEndsTheLoop) {
  Publish(kFrance, u"France");
  EXPECT_EQ(Run(Build::Keypad, u"+1 212 555 0199",
                {[&] { wm.PostMessage(Dialog(), kKeypadQuitMessage); }}),
            0);
  Message quit;
  ASSERT_TRUE(wm.PeekMessage(&quit));
  EXPECT_EQ(quit.message, WM_QUIT);
  EXPECT_EQ(quit.wParam, 0u);
  EXPECT_TRUE(Dialed().empty());
}

}  // namespace
}  // namespace zorvex::dialgate
