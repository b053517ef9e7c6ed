// The Phone settings page (its switches shown from "PhoneSettings" and written back at the
// sheet's OK, only when the page was opened) and the About page (fixed texts and the product
// picture centred under the header at both resolutions).
#include <gtest/gtest.h>

#include <optional>

#include "applet/pages/frm_phone.h"
#include "core/registry_schema.h"
#include "platform/registry/reg_key.h"
#include "tests/applet/applet_fixture.h"
#include "ui/control_actions.h"
#include "ui/property_sheet.h"

namespace zorvex::applet {
namespace {

namespace res = resources::applet;

// Tab indexes in the sheet's order, used both with PickTab and to index PageTable and
// SheetPageWindows.
constexpr int kPhoneTab = 2;
constexpr int kAboutTab = 4;

class PhonePageTest : public AppletTest {
 protected:
  // Deletes the whole settings key before writing, so nullopt leaves "PhoneSettings" missing
  // rather than keeping an earlier case's value.
  void Store(std::optional<uint32_t> value) {
    registry.DeleteKey(platform::Hive::CurrentUser, schema::kSettingsKey.path);
    if (value) schema::Write(registry, schema::kPhoneSettings, *value);
  }
  std::optional<uint32_t> Stored() { return schema::Read(registry, schema::kPhoneSettings); }
  // Looks the control up in the open sheet, so it is only usable while the sheet is shown.
  Hwnd Control(int id) { return ui::FindControl(wm, Sheet(), id); }
  bool Checked(int id) { return wm.SendMessage(Control(id), ui::BM_GETCHECK) == ui::BST_CHECKED; }
};

// Each case stores a value and expects the controls and the written value that follow from it.
// Going by the cases, bit 0x1 is "ask before dialing", bit 0x2 is "all calls" (cleared means "home
// and travel") and bit 0x4 is the customized dialer; other bits are dropped. For example, 0x13
// shows ask and all calls and writes back 3, and a missing value shows as 3.
TEST_F(PhonePageTest, ShowsTheStoredBitsAndWritesThemBackAtOk) {
  struct Case {
    std::optional<uint32_t> stored;  // nullopt: missing
    bool ask, allCalls, homeAndTravel, customized;
    uint32_t written;
  };
  const Case cases[] = {
      {std::nullopt, true, true, false, false, 3},  // the default
      {4, false, false, true, true, 4},
      {0x13, true, true, false, false, 3},  // bits the page does not know are dropped
      {0, false, false, true, false, 0},
      {0xFFFFFFF8, false, false, true, false, 0},
      {7, true, true, false, true, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored ? std::to_string(*c.stored) : "missing");
    Store(c.stored);
    // The scripted steps use Sheet(), so they act while ShowSettingsSheet below keeps the sheet
    // open; the check of the stored value comes after it returns.
    Script({[&] { ASSERT_TRUE(controls.PickTab(Sheet(), kPhoneTab)); },
            [&] {
              EXPECT_EQ(Checked(res::kAskBeforeDialingCheck), c.ask);
              EXPECT_EQ(Checked(res::kAllCallsRadio), c.allCalls);
              EXPECT_EQ(Checked(res::kHomeAndTravelRadio), c.homeAndTravel);
              EXPECT_EQ(Checked(res::kCustomizedDialerCheck), c.customized);
              // Only shown: a person cannot change it.
              EXPECT_FALSE(wm.IsWindowEnabled(Control(res::kCustomizedDialerCheck)));
              // The check box is disabled, so the click is refused and its state can only come
              // from the stored bit.
              EXPECT_FALSE(user.Click(Control(res::kCustomizedDialerCheck)));
              EXPECT_TRUE(user.ClickDone(Sheet()));
            }});
    ShowSettingsSheet(ui::kNoWindow);
    // OK writes only the known bits; 0xFFFFFFF8 has none of 0x7 set and so comes back as 0.
    EXPECT_EQ(Stored(), c.written);
  }
}

TEST_F(PhonePageTest, APersonsChoicesAreWrittenAtOkAndForgottenAtCancel) {
  Store(7);
  Script({[&] { controls.PickTab(Sheet(), kPhoneTab); },
          [&] {
            EXPECT_TRUE(user.Click(Control(res::kAskBeforeDialingCheck)));
            EXPECT_TRUE(user.Click(Control(res::kHomeAndTravelRadio)));
            // Checking "home and travel" clears "all calls", which is bit 0x2 of the value.
            EXPECT_FALSE(Checked(res::kAllCallsRadio));  // the other radio button of the group
          },
          [&] { user.Close(Sheet()); }});
  ShowSettingsSheet(ui::kNoWindow);
  // Closing the sheet cancels it, so both clicks are discarded and 7 stays.
  EXPECT_EQ(Stored(), 7u);  // cancelled

  Script({[&] { controls.PickTab(Sheet(), kPhoneTab); },
          [&] {
            user.Click(Control(res::kAskBeforeDialingCheck));
            user.Click(Control(res::kHomeAndTravelRadio));
          },
          [&] { user.ClickDone(Sheet()); }});
  ShowSettingsSheet(ui::kNoWindow);
  // From 7, clearing ask (0x1) and choosing home and travel (clears 0x2) leaves 4, the dialer bit
  // the person cannot touch.
  EXPECT_EQ(Stored(), 4u);  // the customized dialer's bit is kept
}

// Only the About tab (4) is picked. With the Phone page never opened, 0x13 is not trimmed to 3 and
// a missing value is not filled with the default 3.
TEST_F(PhonePageTest, ASheetAcceptedWithoutOpeningTheTabLeavesTheValueAlone) {
  for (std::optional<uint32_t> stored :
       {std::optional<uint32_t>{0x13}, std::optional<uint32_t>{}}) {
    Store(stored);
    Script({[&] { controls.PickTab(Sheet(), 4); }, [&] { user.ClickDone(Sheet()); }});
    ShowSettingsSheet(ui::kNoWindow);
    EXPECT_EQ(Stored(), stored);
  }
}

TEST_F(PhonePageTest, SavingTellsWhetherTheRegistryTookTheValue) {
  Store(std::nullopt);
  // PageTable is indexed by tab, so the Phone tab's entry must be a CFrmPhone for TransferSettings
  // to be called directly.
  auto* page = dynamic_cast<CFrmPhone*>(PageTable()[kPhoneTab].page);
  ASSERT_NE(page, nullptr);
  bool refused = true, taken = false;
  Script({[&] { controls.PickTab(Sheet(), kPhoneTab); },
          [&] {
            registry.FailWrites(true);
            // With writes failing, the save reports false; the same call succeeds once writes are
            // allowed again.
            refused = page->TransferSettings(true);
            registry.FailWrites(false);
            taken = page->TransferSettings(true);
          },
          [&] { user.Close(Sheet()); }});
  // The sheet is closed as a cancel, so the 3 stored afterwards comes from the direct save of the
  // default, not from an OK.
  ShowSettingsSheet(ui::kNoWindow);
  EXPECT_FALSE(refused);
  EXPECT_TRUE(taken);
  EXPECT_EQ(Stored(), 3u);
}

// Refuses writes of "PhoneSettings" while refuse is set; every other value is written.
class RefusingPhoneSettings : public platform::MemoryRegistry {
 public:
  // Both the single-value path and the batched path refuse, so the test holds however the sheet
  // writes its values.
  platform::RegResult SetValue(platform::Hive hive, std::u16string_view key,
                               std::u16string_view name, platform::RegType type,
                               std::span<const uint8_t> data) override {
    if (refuse && name == schema::kPhoneSettings.name) return platform::RegResult::Failed;
    return MemoryRegistry::SetValue(hive, key, name, type, data);
  }
  platform::RegResult Apply(std::span<const platform::RegWrite> batch,
                            uint32_t maxWaitMs) override {
    for (const auto& w : batch) {
      // One refused name fails the whole batch before anything in it is written.
      if (refuse && w.name == schema::kPhoneSettings.name) return platform::RegResult::Failed;
    }
    return MemoryRegistry::Apply(batch, maxWaitMs);
  }
  bool refuse = false;
};

TEST_F(PhonePageTest, AFailedWriteAtOkIsSaidAndKeepsTheSheetOpen) {
  RefusingPhoneSettings refusing;
  env.registry = &refusing;
  // Answers every message box with OK so the refusal message does not wait for a person.
  wm.SetMessageBoxHandler([](const ui::MessageBoxRecord&) { return ui::IDOK; });
  bool openAfterRefusal = false;
  Script({[&] { controls.PickTab(Sheet(), kPhoneTab); },
          [&] { user.Click(Control(res::kAskBeforeDialingCheck)); },  // 3 -> 2
          [&] {
            refusing.refuse = true;
            user.ClickDone(Sheet());
          },
          [&] {
            // Still having a sheet here shows the refused OK did not close it.
            openAfterRefusal = Sheet() != ui::kNoWindow;
            refusing.refuse = false;
            user.ClickDone(Sheet());
          }});
  ShowSettingsSheet(ui::kNoWindow);
  EXPECT_TRUE(openAfterRefusal);
  // The second OK succeeded without a message, so exactly one box is recorded.
  ASSERT_EQ(wm.MessageBoxesShown().size(), 1u);
  EXPECT_NE(wm.MessageBoxesShown()[0].text.find(u"\"PhoneSettings\""), std::u16string::npos);
  // What the person set survived the refusal and was written by the second OK.
  EXPECT_EQ(schema::Read(refusing, schema::kPhoneSettings), 2u);
}

// ---- About.

class AboutPageTest : public AppletTest, public ::testing::WithParamInterface<int> {
 protected:
  // 96 uses the portrait screen; any other parameter is a 480 by 640 screen at that resolution.
  AboutPageTest()
      : AppletTest(GetParam() == 96 ? ui::Screen::Portrait96() : ui::Screen{480, 640, GetParam()}) {
  }
};

TEST_P(AboutPageTest, FixedTextsAndThePictureCentredUnderTheHeader) {
  // Pixel scale: the 80 pixel picture becomes 160 at 192.
  int d = GetParam() >= 192 ? 2 : 1;
  // Whatever the registry holds, the texts are the program's own.
  schema::Write(registry, schema::kInstallDir, u"\\Elsewhere\\");
  schema::Write(registry, schema::kPhoneSettings, 0xFFFFFFFF);
  platform::RegKey::Create(registry, platform::Hive::CurrentUser, u"\\Software\\Orvane\\Zorvex")
      ->WriteString(u"Version", u"Zorvex 9.9");
  size_t objectsAfterFirstRun = 0;
  // The sheet is shown twice so the live object count after the second run can be compared with
  // the first.
  for (int run = 0; run < 2; ++run) {
    std::map<int, std::u16string> texts;
    ui::Rect picture, header;
    const ui::Bitmap* bitmap = nullptr;
    int bitmapWidth = 0, bitmapHeight = 0;
    Script({[&] { controls.PickTab(Sheet(), kAboutTab); },
            [&] {
              Hwnd page = ui::SheetPageWindows(wm, Sheet())[kAboutTab];
              for (int id : {res::kAboutTitle, res::kProductNameStatic, res::kVersionLabel,
                             res::kVersionText, res::kBuildLabel, res::kBuildText}) {
                texts[id] = wm.GetDlgItemText(page, id);
              }
              Hwnd image = wm.GetDlgItem(page, res::kAboutPictureStatic);
              picture = wm.Find(image)->rect;
              header = wm.Find(wm.GetDlgItem(page, kHeaderImageStatic))->rect;
              bitmap = wm.BitmapOf(wm.Find(image)->image);
              if (bitmap) bitmapWidth = bitmap->width, bitmapHeight = bitmap->height;
            },
            [&] { user.Close(Sheet()); }});
    ShowSettingsSheet(ui::kNoWindow);
    EXPECT_EQ(texts[res::kAboutTitle], u"About");
    EXPECT_EQ(texts[res::kProductNameStatic], u"Orvane Zorvex for Pocket PC");
    EXPECT_EQ(texts[res::kVersionLabel], u"Version:");
    EXPECT_EQ(texts[res::kVersionText], u"Zorvex 1.0");
    EXPECT_EQ(texts[res::kBuildLabel], u"Build:");
    EXPECT_EQ(texts[res::kBuildText], u"0701311");
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmapWidth, 80 * d);
    EXPECT_EQ(bitmapHeight, 80 * d);
    EXPECT_EQ(picture.Width(), bitmapWidth);
    // Equal sums of left and right mean equal centres without halving, so odd widths do not round
    // differently.
    EXPECT_EQ(picture.left + picture.right, header.left + header.right);  // centred
    // Holds when the picture's top is at or below the header's bottom edge.
    EXPECT_GT(picture.top, header.bottom - 1);
    // The picture goes with the page: runs of the sheet do not pile up bitmaps.
    if (run == 0) objectsAfterFirstRun = wm.LiveObjects();
  }
  // An equal count means the second showing freed the bitmap it made instead of adding one.
  EXPECT_EQ(wm.LiveObjects(), objectsAfterFirstRun);
}

INSTANTIATE_TEST_SUITE_P(Resolutions, AboutPageTest, ::testing::Values(96, 192));

}  // namespace
}  // namespace zorvex::applet
