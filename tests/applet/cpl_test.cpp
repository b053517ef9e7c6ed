// The control-panel entry: CPlApplet's answers, the applet information record, the sheet with
// its five pages and their headers at both resolutions, the single-instance rule within a
// process, and ResolveDataPath.
#include <gtest/gtest.h>

#include <cstring>

#include "applet/framework/app.h"
#include "applet/framework/frm_utils.h"
#include "platform/registry/reg_key.h"
#include "resources/applet/applet_images.h"
#include "tests/applet/applet_fixture.h"
#include "ui/common_controls.h"
#include "ui/gdi.h"
#include "ui/gif_image.h"
#include "ui/property_sheet.h"

namespace zorvex::applet {
namespace {

namespace res = resources::applet;

using CplTest = AppletTest;

// Small visible popup template with the given title, used for windows that compete with the sheet
// for the foreground.
ui::DialogTemplate Plain(const char16_t* title) {
  ui::DialogTemplate t;
  t.title = title;
  t.style = ui::WS_POPUP | ui::WS_VISIBLE;
  t.cx = t.cy = 50;
  return t;
}
// Dialog procedure that handles nothing.
intptr_t Nothing(Hwnd, uint32_t, WParam, LParam) { return 0; }

TEST_F(CplTest, AnswersEveryMessage) {
  struct Case {
    uint32_t message;
    int32_t answer;
  };
  // Expected CplEntry answers; 99 is a message the entry does not handle, which answers 0.
  const Case cases[] = {{ui::CPL_INIT, 1},
                        {ui::CPL_GETCOUNT, 1},
                        {ui::CPL_INQUIRE, 0},
                        {ui::CPL_SELECT, 0},
                        {ui::CPL_STOP, 0},
                        {ui::CPL_EXIT, 0},
                        {99, 0}};
  // Each message is sent with no window and zero parameters.
  for (const Case& c : cases) EXPECT_EQ(CplEntry(ui::kNoWindow, c.message, 0, 0), c.answer);
}

TEST_F(CplTest, NewInquireFillsItsRecord) {
  // Eight spare bytes after the record, all filled with 0xAB, show whether CplEntry writes past
  // the record's end.
  unsigned char raw[sizeof(ui::NewCplInfo) + 8];
  std::memset(raw, 0xAB, sizeof raw);
  auto* info = reinterpret_cast<ui::NewCplInfo*>(raw);
  // LParam carries the record's address.
  EXPECT_EQ(CplEntry(ui::kNoWindow, ui::CPL_NEWINQUIRE, 0, reinterpret_cast<intptr_t>(info)), 0);
  EXPECT_EQ(info->size, 468u);
  EXPECT_EQ(info->flags, 0u);
  EXPECT_EQ(info->helpContext, 0u);
  EXPECT_EQ(info->appData, 120u);
  EXPECT_EQ(std::u16string(info->name), u"Orvane Zorvex");
  EXPECT_EQ(std::u16string(info->info), u"Settings of the Zorvex");
  // helpFile held 0xAB before the call, so the entry must clear it.
  for (char16_t c : info->helpFile) EXPECT_EQ(c, 0);  // cleared, left empty
  EXPECT_EQ(raw[468], 0xAB);                          // not one byte more
  // The record's icon handle is a 32x32 bitmap; the test deletes it after each of the two
  // inquiries.
  const ui::Bitmap* icon = wm.BitmapOf(info->icon);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->width, 32);
  EXPECT_EQ(icon->height, 32);
  wm.DeleteObject(info->icon);
  // Without its strings the record still comes back, with empty texts.
  module.strings.erase(res::kProductTitleString);
  // The same record is filled again; the name comes back empty instead of keeping the earlier
  // text.
  CplEntry(ui::kNoWindow, ui::CPL_NEWINQUIRE, 0, reinterpret_cast<intptr_t>(info));
  EXPECT_EQ(info->name[0], 0);
  wm.DeleteObject(info->icon);
}

TEST_F(CplTest, TheSheetHasFiveTabsAndOpensOncePerDevice) {
  std::string dump;
  int second = -1;
  // The scripted steps run while the sheet opened by CPL_DBLCLK below is up; the last one closes
  // it, which lets CplEntry return.
  Script({[&] {
            Hwnd sheet = Sheet();
            ASSERT_NE(sheet, ui::kNoWindow);
            dump = ui::DumpWindowTree(wm, sheet);
            // A second double-tap while the sheet is open brings it forward: no second sheet.
            Hwnd other = wm.CreateDialogParam(Plain(u"Other"), ui::kNoWindow, Nothing);
            // The new dialog takes the foreground, so the check after the call shows
            // ShowSettingsSheet brought the sheet back.
            EXPECT_EQ(wm.GetForegroundWindow(), other);
            // Answers 1 when the sheet is already open; kept in second and checked after the sheet
            // closes.
            second = ShowSettingsSheet(ui::kNoWindow);
            EXPECT_EQ(wm.GetForegroundWindow(), sheet);
            wm.DestroyWindow(other);
          },
          [&] { user.Close(Sheet()); }});
  // CPL_DBLCLK shows the sheet and returns 0 only after the scripted close.
  EXPECT_EQ(CplEntry(ui::kNoWindow, ui::CPL_DBLCLK, 0, 0), 0);
  EXPECT_EQ(second, 1);
  // The asterisk marks the selected tab in the dump: the first tab is selected on opening.
  for (const char* tab : {"tab[0]* \"General\"", "tab[1] \"Card settings\"",
                          "tab[2] \"Phone settings\"", "tab[3] \"Update\"", "tab[4] \"About\""}) {
    EXPECT_NE(dump.find(tab), std::string::npos) << tab << "\n" << dump;
  }
  EXPECT_NE(dump.find("Dialog \"Zorvex 1.0\""), std::string::npos) << dump;
  // Once closed, no sheet window remains.
  EXPECT_EQ(Sheet(), ui::kNoWindow);
}

TEST_F(CplTest, AnyDialogWithTheTitleIsTakenForTheOpenSheet) {
  // The open sheet is found by its title alone, so any dialog titled kAppletTitleText is brought
  // forward instead and no sheet opens.
  Hwnd lookalike = wm.CreateDialogParam(Plain(kAppletTitleText), ui::kNoWindow, Nothing);
  EXPECT_EQ(ShowSettingsSheet(ui::kNoWindow), 1);
  EXPECT_EQ(wm.GetForegroundWindow(), lookalike);
}

TEST_F(CplTest, ResolveDataPath) {
  struct Case {
    const char16_t* installDir;  // null: not set
    const char16_t* format;
    std::u16string want;
  };
  // A trailing backslash on InstallDir is not doubled and a missing one is added; an empty or
  // absent InstallDir leaves the name alone; a null or empty name gives the directory with a
  // separator; a leading backslash on the name is not doubled.
  const Case cases[] = {
      {u"\\Program Files\\Orvane\\Zorvex\\", u"profiles.dat",
       u"\\Program Files\\Orvane\\Zorvex\\profiles.dat"},
      {u"\\Program Files\\Orvane\\Zorvex", u"settings.dat",
       u"\\Program Files\\Orvane\\Zorvex\\settings.dat"},
      {u"", u"country.dat", u"country.dat"},
      {nullptr, u"country.dat", u"country.dat"},
      {u"\\Dir", u"", u"\\Dir\\"},
      {u"\\Dir\\", nullptr, u"\\Dir\\"},
      {u"\\Dir", u"\\abs.dat", u"\\Dir\\abs.dat"},
  };
  for (const Case& c : cases) {
    // Each case starts without the key, so an earlier case's InstallDir cannot leak in.
    registry.DeleteKey(platform::Hive::CurrentUser, u"\\Software\\Orvane\\Zorvex");
    if (c.installDir) {
      auto key = platform::RegKey::Create(registry, platform::Hive::CurrentUser,
                                          u"\\Software\\Orvane\\Zorvex");
      key->WriteString(u"InstallDir", c.installDir);
    }
    // The returned pointers are never deleted by the test; it ends by collecting ModuleGarbage.
    CString* path = ResolveDataPath(c.format);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->View(), c.want);
    // Reading through the applet's key leaves the key behind.
    EXPECT_TRUE(registry.KeyExists(platform::Hive::CurrentUser, u"\\Software\\Orvane\\Zorvex"));
  }
  registry.DeleteKey(platform::Hive::CurrentUser, u"\\Software\\Orvane\\Zorvex");
  auto key = platform::RegKey::Create(registry, platform::Hive::CurrentUser,
                                      u"\\Software\\Orvane\\Zorvex");
  key->WriteString(u"InstallDir", u"\\Zorvex");
  // With extra arguments the name is a format: "%s.dat" with "provider" gives provider.dat, joined
  // to \Zorvex.
  EXPECT_EQ(ResolveDataPath(u"%s.dat", {u"provider"})->View(), u"\\Zorvex\\provider.dat");
  ModuleGarbage().Collect();
}

// Decodes each embedded image and checks its size and pixel count.
TEST(GifTest, TheAppletImagesDecode) {
  struct Case {
    const std::vector<uint8_t>* gif;
    int width;
    int height;
  };
  for (const Case& c : {Case{&res::kHeader96Gif, 240, 40}, Case{&res::kHeader192Gif, 480, 80},
                        Case{&res::kIconGif, 32, 32}}) {
    auto bitmap = ui::DecodeGif(*c.gif);
    ASSERT_TRUE(bitmap.has_value());
    EXPECT_EQ(bitmap->width, c.width);
    EXPECT_EQ(bitmap->height, c.height);
    // argb holds one 32-bit pixel per position, so its size is width * height, e.g. 240 * 40 =
    // 9600.
    ASSERT_EQ(bitmap->argb.size(), static_cast<size_t>(c.width * c.height));
  }
  auto header = *ui::DecodeGif(res::kHeader96Gif);
  uint32_t corner = header.argb[0];  // the dusk blue of the band's left end
  // Alpha is the top byte and 0xFF is opaque; red sits in bits 16-23 and blue in the low byte, so
  // the corner is low in red and high in blue.
  EXPECT_EQ(corner >> 24, 0xFFu);
  EXPECT_LT((corner >> 16) & 0xFF, 40u);
  EXPECT_GT(corner & 0xFF, 70u);
  auto icon = *ui::DecodeGif(res::kIconGif);
  EXPECT_EQ(icon.argb[0] >> 24, 0u);  // the icon's corners are transparent
  // Index 16 * 32 + 16 is row 16, column 16, the centre of the 32-wide icon, which must be opaque.
  EXPECT_EQ(icon.argb[16 * 32 + 16] >> 24, 0xFFu);
  // Damaged files are refused, never read past their end.
  for (size_t cut : {size_t{0}, size_t{5}, size_t{13}, size_t{400}, res::kHeader96Gif.size() - 3}) {
    std::vector<uint8_t> damaged(res::kHeader96Gif.begin(),
                                 res::kHeader96Gif.begin() + static_cast<long>(cut));
    EXPECT_FALSE(ui::DecodeGif(damaged).has_value()) << cut;
  }
}

// The header at both resolutions: image, offset, title font, and the title's background.
class HeaderTest : public AppletTest, public ::testing::WithParamInterface<int> {
 protected:
  // Each test runs at the parameter's resolution: 96 uses the portrait preset screen, any other
  // value a 480x640 screen at that many dots per inch.
  HeaderTest()
      : AppletTest(GetParam() == 96 ? ui::Screen::Portrait96() : ui::Screen{480, 640, GetParam()}) {
  }
};

TEST_P(HeaderTest, PageHeader) {
  // From 192 dots per inch up the module works at high resolution and the header's measures
  // double.
  bool high = GetParam() >= 192;
  EXPECT_EQ(TheModule().highResolution, high);
  // d is that factor and also the header image's top offset in pixels, checked below.
  int d = high ? 2 : 1;
  struct Seen {
    ui::Rect imageRect;
    int imageWidth = 0, imageHeight = 0;
    int fontHeight = 0;
    ui::StaticColors colors;
    uint32_t brushPixel = 0, headerPixel = 0;
    ui::Rect titleRect;
  } seen;
  // The first step records what it sees into seen while the sheet is open; the second closes the
  // sheet so ShowSettingsSheet returns and the checks can run.
  Script({[&] {
            // The first page is General, whose title static has the id kGeneralTitle.
            Hwnd page = ui::SheetPageWindows(wm, Sheet())[0];
            Hwnd image = wm.GetDlgItem(page, kHeaderImageStatic);
            Hwnd title = wm.GetDlgItem(page, res::kGeneralTitle);
            seen.imageRect = wm.Find(image)->rect;
            const ui::Bitmap* b = wm.BitmapOf(wm.Find(image)->image);
            ASSERT_NE(b, nullptr);
            seen.imageWidth = b->width, seen.imageHeight = b->height;
            seen.fontHeight = wm.FontOf(wm.Find(title)->font)->height;
            seen.colors = ui::QueryStaticColors(wm, title);
            const ui::Brush* brush = wm.BrushOf(seen.colors.brush);
            ASSERT_NE(brush, nullptr);
            seen.brushPixel = brush->pattern.argb[0];
            ui::Rect p = wm.GetWindowRect(page), t = wm.GetWindowRect(title);
            seen.titleRect = t;
            // The title's background brush is a pattern exactly the title's size.
            EXPECT_EQ(brush->pattern.width, t.Width());
            EXPECT_EQ(brush->pattern.height, t.Height());
            // The image starts d pixels below the page's top, so the title's top-left corner falls
            // in the image at row t.top - p.top - d, column t.left; the brush's first pixel must
            // equal that image pixel.
            seen.headerPixel =
                b->argb[static_cast<size_t>(t.top - p.top - d) * static_cast<size_t>(b->width) +
                        static_cast<size_t>(t.left)];
            // Other statics get the default background.
            EXPECT_EQ(ui::QueryStaticColors(wm, image).brush, 0u);
          },
          [&] { user.Close(Sheet()); }});
  // Opens the sheet directly, without CPL_DBLCLK, and returns after the scripted close.
  ShowSettingsSheet(ui::kNoWindow);
  EXPECT_EQ(seen.imageRect.top, d);
  EXPECT_EQ(seen.imageRect.left, 0);
  EXPECT_EQ(seen.imageWidth, high ? 480 : 240);
  EXPECT_EQ(seen.imageHeight, high ? 80 : 40);
  EXPECT_EQ(seen.fontHeight, high ? 36 : 18);
  // The title is drawn transparently over its brush, so the header shows through.
  EXPECT_TRUE(seen.colors.transparent);
  EXPECT_EQ(seen.brushPixel, seen.headerPixel);
}

// Names the instances 96dpi and 192dpi.
INSTANTIATE_TEST_SUITE_P(Dpi, HeaderTest, ::testing::Values(96, 192),
                         [](const auto& info) { return std::to_string(info.param) + "dpi"; });

TEST(HighResolutionTest, FromThe192DotsPerInchUp) {
  // The switch lies exactly at 192: 191 stays low, while 192 and 288 are high.
  for (auto [dpi, want] : {std::pair{96, false}, {191, false}, {192, true}, {288, true}}) {
    // Each round builds its own clock, window manager, resources and environment, attaches, checks
    // and detaches, so rounds share no module state.
    platform::ManualClock clock;
    ui::WindowManager wm(clock, nullptr, ui::Screen{480, 640, dpi});
    ui::ModuleResources module = res::Resources();
    platform::Env env;
    // AttachModule answers 1 on success.
    ASSERT_EQ(AttachModule(&module, &wm, &env), 1);
    EXPECT_EQ(TheModule().highResolution, want) << dpi;
    DetachModule();
  }
}

TEST(AttachTest, WithoutAWindowSystemTheModuleCannotBeUsed) {
  ui::ModuleResources module = res::Resources();
  // A null window manager makes AttachModule answer 0 and leaves the module unattached.
  EXPECT_EQ(AttachModule(&module, nullptr, nullptr), 0);
  EXPECT_FALSE(ModuleAttached());
  EXPECT_EQ(CplEntry(ui::kNoWindow, ui::CPL_DBLCLK, 0, 0), 0);  // nothing opens, no crash
  // Detach is still called on a module that never attached.
  DetachModule();
}

}  // namespace
}  // namespace zorvex::applet
