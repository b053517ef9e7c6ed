// The settings sheet drawn by the Qt renderer on Qt's offscreen platform at both resolutions,
// saved as PNG pictures into the build directory (screenshots/settings-sheet*.png).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "applet/cpl/control_panel_entry.h"
#include "applet/framework/module.h"
#include "platform/clock.h"
#include "platform/memory_files.h"
#include "platform/process.h"
#include "platform/reg_key.h"
#include "platform/registry_memory.h"
#include "platform/text.h"
#include "platform/ui/control_actions.h"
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

// ---- The Phone settings, Update and About pages, the update's progress dialog and its log.

// An update tool that runs until it is cancelled, or fails at its first look.
class PictureTool : public platform::Process {
 public:
  explicit PictureTool(bool fails) : fails_(fails) {}
  int Id() const override { return 1; }
  platform::WaitResult Wait(uint32_t) override {
    return fails_ || ended_ ? platform::WaitResult::Exited : platform::WaitResult::TimedOut;
  }
  std::optional<int> ExitCode() override {
    if (fails_) return 2;
    return ended_ ? std::optional<int>(0) : std::nullopt;
  }
  bool Terminate(int) override { return !std::exchange(ended_, true); }

 private:
  bool fails_;
  bool ended_ = false;
};

class PictureProcesses : public platform::Processes {
 public:
  std::unique_ptr<platform::Process> Create(std::u16string_view, std::u16string_view,
                                            std::string*) override {
    return std::make_unique<PictureTool>(toolFails);
  }
  std::unique_ptr<platform::Library> LoadLibrary(std::u16string_view, std::u16string_view,
                                                 std::string*) override {
    return nullptr;
  }
  bool toolFails = false;
};

void ShootUpdatePages(ui::Screen screen, const std::string& suffix) {
  namespace res = resources::applet;
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  std::string error;
  auto renderer = ui::LoadQtRenderer(&error);
  ASSERT_TRUE(renderer) << error;
  platform::ManualClock clock;
  platform::MemoryRegistry registry;
  platform::MemoryFileSystem files;
  PictureProcesses processes;
  platform::Env env;
  env.registry = &registry;
  env.clock = &clock;
  env.files = &files;
  env.processes = &processes;
  auto key = platform::RegKey::Create(registry, platform::Hive::CurrentUser,
                                      u"\\Software\\Orvane\\Zorvex");
  key->WriteString(u"InstallDir", u"\\Program Files\\Orvane\\Zorvex\\");
  key->WriteDword(u"PhoneSettings", 1);
  files.Put(u"\\Program Files\\Orvane\\Zorvex\\update.log",
            platform::Utf16ToAnsi(u"2026-12-16 15:20:01 Zorvex data update\r\n"
                                  u"2026-12-16 15:20:01 Server: http://update.orvane.example/"
                                  u"zorvex\r\n"
                                  u"2026-12-16 15:20:01 Installed data version: 1\r\n"
                                  u"2026-12-16 15:20:02 Fetching the index\r\n"
                                  u"2026-12-16 15:20:22 Failed: no answer from the server\r\n"
                                  u"2026-12-16 15:20:22 The installed data were not changed\r\n"));
  ui::WindowManager wm(clock, std::move(renderer), screen);
  ui::UserActions user(wm);
  ui::ControlActions controls(wm);
  wm.SetMessageBoxHandler([](const ui::MessageBoxRecord& box) {
    return (box.type & ui::MB_TYPEMASK) == ui::MB_YESNO ? ui::IDYES : ui::IDOK;
  });
  ui::ModuleResources module = resources::applet::Resources();
  ASSERT_EQ(AttachModule(&module, &wm, &env), 1);
  fs::path dir = fs::path(ZORVEX_BUILD_DIR) / "screenshots";
  fs::create_directories(dir);
  std::vector<fs::path> saved;
  auto save = [&](const std::string& name) {
    fs::path png = dir / (name + suffix + ".png");
    fs::remove(png);
    if (wm.renderer().SaveImage(wm.GetForegroundWindow(), png.string())) saved.push_back(png);
  };
  Hwnd sheet = ui::kNoWindow;
  auto click = [&](int id) { user.Click(ui::FindControl(wm, wm.GetForegroundWindow(), id)); };
  std::vector<std::function<void()>> steps = {
      [&] { controls.PickTab(sheet = wm.GetForegroundWindow(), 2); },
      [&] { save("settings-phone"); },
      [&] { controls.PickTab(sheet, 4); },
      [&] { save("settings-about"); },
      [&] { controls.PickTab(sheet, 3); },
      [&] { save("settings-update"); },
      [&] { click(res::kCheckForUpdatesButton); },
      [&] { save("update-progress"); },
      [&] { click(ui::IDCANCEL); },
      [&] {
        processes.toolFails = true;
        click(res::kCheckForUpdatesButton);
      },
      [&] { clock.Advance(200); },
      [&] { save("update-log"); },
      [&] { user.ClickDone(wm.GetForegroundWindow()); },
      [&] { user.Close(sheet); },
  };
  size_t next = 0;
  wm.SetIdleHandler([&] {
    if (next >= steps.size()) return false;
    steps[next++]();
    return true;
  });
  EXPECT_EQ(ShowSettingsSheet(ui::kNoWindow), 0);
  wm.SetIdleHandler({});
  DetachModule();
  ASSERT_EQ(saved.size(), 5u);
  for (const fs::path& png : saved) EXPECT_EQ(ReadHostFile(png).substr(0, 8), "\x89PNG\r\n\x1a\n");
}

TEST(SettingsScreenshot, PhoneUpdateAndAboutPagesAndTheUpdateDialogs) {
  ShootUpdatePages(ui::Screen::Portrait96(), "");
  ShootUpdatePages(ui::Screen::Portrait192(), "-480x640");
}

}  // namespace
}  // namespace zorvex::applet
