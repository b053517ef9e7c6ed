// The settings sheet drawn by the Qt renderer on Qt's offscreen platform at both resolutions,
// saved as PNG pictures into the build directory (screenshots/settings-sheet*.png).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "applet/cpl/control_panel_entry.h"
#include "applet/framework/module.h"
#include "platform/clock.h"
#include "platform/registry_memory.h"
#include "platform/ui/renderer_choice.h"
#include "platform/ui/user_actions.h"
#include "resources/applet/applet_resources.h"

// Under the leak checker: fontconfig keeps its font cache for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace zorvex::applet {
namespace {

namespace fs = std::filesystem;

std::string ReadHostFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void Shoot(ui::Screen screen, const std::string& name) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  std::string error;
  auto renderer = ui::LoadQtRenderer(&error);
  ASSERT_TRUE(renderer) << error;
  platform::ManualClock clock;
  platform::MemoryRegistry registry;
  platform::Env env;
  env.registry = &registry;
  env.clock = &clock;
  ui::WindowManager wm(clock, std::move(renderer), screen);
  ui::UserActions user(wm);
  ui::ModuleResources module = resources::applet::Resources();
  ASSERT_EQ(AttachModule(&module, &wm, &env), 1);
  fs::path dir = fs::path(ZORVEX_BUILD_DIR) / "screenshots";
  fs::create_directories(dir);
  fs::path png = dir / name;
  fs::remove(png);
  bool saved = false;
  wm.SetIdleHandler([&] {
    Hwnd sheet = wm.GetForegroundWindow();
    if (!sheet) return false;
    saved = wm.renderer().SaveImage(sheet, png.string());
    return static_cast<bool>(user.Close(sheet));
  });
  EXPECT_EQ(ShowSettingsSheet(ui::kNoWindow), 0);
  wm.SetIdleHandler({});
  DetachModule();
  ASSERT_TRUE(saved) << png;
  EXPECT_EQ(ReadHostFile(png).substr(0, 8), "\x89PNG\r\n\x1a\n");
}

TEST(SettingsScreenshot, TheSheetOnBothScreens) {
  Shoot(ui::Screen::Portrait96(), "settings-sheet.png");
  Shoot(ui::Screen::Portrait192(), "settings-sheet-480x640.png");
}

}  // namespace
}  // namespace zorvex::applet
