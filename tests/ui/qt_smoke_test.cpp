// The Qt renderer on Qt's offscreen platform: draws the demo dialog at both phone sizes
// (pictures saved in the build directory), and a tap on a widget becomes the user action;
// texts too long for their controls wrap or shrink until they show whole, and the tab row
// shows whole tabs only, the selected one among them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "platform/base/clock.h"
#include "tests/ui/demo_dialog.h"
#include "ui/common_controls.h"
#include "ui/renderer_choice.h"
#include "ui/user_actions.h"
#include "ui/window_manager.h"

// fontconfig, loaded by Qt, keeps a cache it never frees; that is not ours to find.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace zorvex::platform::ui {
namespace {

using demo::Command;
using demo::Note;

struct PngSize {
  uint32_t width = 0;
  uint32_t height = 0;
};

// The size in a PNG's header; zeros when the file is not a PNG.
PngSize ReadPngSize(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  unsigned char h[24] = {};
  if (!in.read(reinterpret_cast<char*>(h), sizeof h)) return {};
  if (h[0] != 0x89 || h[1] != 'P' || h[2] != 'N' || h[3] != 'G') return {};
  auto be = [&](int at) {
    return (uint32_t{h[at]} << 24) | (uint32_t{h[at + 1]} << 16) | (uint32_t{h[at + 2]} << 8) |
           h[at + 3];
  };
  return {be(16), be(20)};
}

class QtSmokeTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("QT_QPA_PLATFORM", "offscreen", 1); }

  std::unique_ptr<Renderer> Load() {
    std::string error;
    auto renderer = LoadQtRenderer(&error);
    EXPECT_TRUE(renderer) << error;
    return renderer;
  }
};

TEST_F(QtSmokeTest, DrawsTheDemoDialogAtBothPhoneSizes) {
  struct Size {
    Screen screen;
    const char* file;
  } sizes[] = {{Screen::Portrait96(), "ui-demo-240x320.png"},
               {Screen::Portrait192(), "ui-demo-480x640.png"}};
  for (const Size& size : sizes) {
    SCOPED_TRACE(size.file);
    auto loaded = Load();
    ASSERT_TRUE(loaded);
    Renderer* renderer = loaded.get();
    ManualClock clock;
    WindowManager wm(clock, std::move(loaded), size.screen);
    EXPECT_STREQ(renderer->Name(), "qt");
    UserActions user(wm);
    demo::Recorder rec;
    rec.endOnCommand = false;
    auto t = demo::Template();
    t.style |= WS_VISIBLE;
    Hwnd dlg = wm.CreateDialogParam(t, kNoWindow, rec.Proc(wm));
    ASSERT_NE(dlg, kNoWindow);
    auto item = [&](int id) { return wm.GetDlgItem(dlg, id); };
    ASSERT_TRUE(user.ChooseItem(item(demo::kProfile), 0));
    ASSERT_TRUE(user.ChooseItem(item(demo::kLocation), 1));
    ASSERT_TRUE(user.TypeText(item(demo::kAccess), u"555 0100"));
    ASSERT_TRUE(user.TypeText(item(demo::kPin), u"1234"));
    std::vector<uint32_t> pixels(16 * 12, 0xFF2F5AA8u);
    wm.SendMessage(item(demo::kImage), STM_SETIMAGE, IMAGE_BITMAP,
                   static_cast<LParam>(wm.CreateBitmap({16, 12, pixels})));
    rec.Take();

    std::string path = std::string(ZORVEX_BUILD_DIR) + "/" + size.file;
    std::remove(path.c_str());
    ASSERT_TRUE(renderer->SaveImage(dlg, path));
    PngSize png = ReadPngSize(path);
    EXPECT_EQ(png.width, static_cast<uint32_t>(size.screen.width));
    EXPECT_EQ(png.height, static_cast<uint32_t>(size.screen.height));

    // Taps through Qt's own widgets arrive as user actions.
    ASSERT_TRUE(renderer->TapWidget(item(demo::kRemember)));
    ASSERT_TRUE(renderer->TapWidget(item(demo::kLocal)));
    ASSERT_TRUE(renderer->TapWidget(dlg));  // the Done button
    wm.EnableWindow(item(demo::kContinue), false);
    EXPECT_FALSE(renderer->TapWidget(item(demo::kContinue)));
    EXPECT_EQ(rec.Take(),
              (std::vector<Note>{Command(demo::kRemember, BN_CLICKED),
                                 Command(demo::kLocal, BN_CLICKED), Command(IDOK, BN_CLICKED)}));
    EXPECT_EQ(wm.IsDlgButtonChecked(dlg, demo::kRemember), BST_CHECKED);
    EXPECT_EQ(wm.IsDlgButtonChecked(dlg, demo::kInternational), BST_UNCHECKED);
  }
}

TEST_F(QtSmokeTest, ModalLoopWaitsInQtAndWakesForAnotherThread) {
  auto loaded = Load();
  ASSERT_TRUE(loaded);
  SystemClock clock;
  WindowManager wm(clock, std::move(loaded));
  demo::Recorder rec;
  Hwnd dialog = kNoWindow;
  std::thread other;
  rec.also = [&](Hwnd h, uint32_t m, WParam, LParam) -> intptr_t {
    if (m == WM_INITDIALOG) {
      dialog = h;
      other = std::thread([&wm, h] { wm.PostMessage(h, WM_COMMAND, demo::kCancel, 0); });
    }
    return 0;
  };
  EXPECT_EQ(wm.DialogBoxParam(demo::Template(), kNoWindow, rec.Proc(wm)), demo::kCancel);
  other.join();
  EXPECT_FALSE(wm.IsWindow(dialog));
}

// Texts longer than their controls: a two-line radio button wraps, a one-line check box, a
// push button and a label shrink their font, a tab row of long names shows whole tabs for
// whichever tab is picked. A text that cannot fit at all is reported, not hidden.
TEST_F(QtSmokeTest, EveryTextShowsWholeAtBothPhoneSizes) {
  DialogTemplate t;
  t.style = WS_VISIBLE;
  t.cx = 160;
  t.cy = 180;
  constexpr uint32_t kVisible = WS_VISIBLE;
  t.items = {
      {10, u"Button", u"International and home calls while travelling",
       kVisible | BS_AUTORADIOBUTTON, 4, 4, 152, 20},
      {11, u"Button", u"Ask before dialing for using the card", kVisible | BS_AUTOCHECKBOX, 4, 28,
       140, 12},
      {12, u"Button", u"Destination number", kVisible | BS_PUSHBUTTON, 4, 44, 62, 14},
      {13, u"Static", u"Select the type of prompt to wait before continuing", kVisible | SS_LEFT, 4,
       62, 150, 18},
      {20, std::u16string(kTabClass), u"", kVisible, 0, 150, 160, 30},
  };
  for (Screen screen : {Screen::Portrait96(), Screen::Portrait192()}) {
    SCOPED_TRACE(screen.width);
    auto loaded = Load();
    ASSERT_TRUE(loaded);
    Renderer* renderer = loaded.get();
    ManualClock clock;
    WindowManager wm(clock, std::move(loaded), screen);
    demo::Recorder rec;
    rec.endOnCommand = false;
    Hwnd dlg = wm.CreateDialogParam(t, kNoWindow, rec.Proc(wm));
    ASSERT_NE(dlg, kNoWindow);
    Hwnd tabs = wm.GetDlgItem(dlg, 20);
    const char16_t* names[] = {u"General", u"Card settings", u"Phone settings",
                               u"Update",  u"About",         u"Dialing sequences"};
    for (int i = 0; i < 6; ++i) {
      TabItem item;
      item.text = names[i];
      wm.SendMessage(tabs, TCM_INSERTITEM, static_cast<WParam>(i), PtrParam(&item));
    }
    for (int picked : {0, 2, 5, 3, 1}) {
      wm.SendMessage(tabs, TCM_SETCURSEL, static_cast<WParam>(picked));
      EXPECT_EQ(renderer->TextsCut(dlg), std::vector<std::string>{}) << "tab " << picked;
    }
    std::string path =
        std::string(ZORVEX_BUILD_DIR) + "/ui-fit-" + std::to_string(screen.width) + ".png";
    ASSERT_TRUE(renderer->SaveImage(dlg, path));

    wm.SetWindowText(wm.GetDlgItem(dlg, 12), u"A label no button of this size can hold");
    EXPECT_EQ(renderer->TextsCut(dlg),
              std::vector<std::string>{"control 12: \"A label no button of this size can hold\""});
  }
}

}  // namespace
}  // namespace zorvex::platform::ui
