// Both builds' dialogs drawn by the Qt renderer on Qt's offscreen platform, saved as PNG
// pictures into the build directory (screenshots/dialgate-*.png): a device with the shipped
// tables, one profile and the settings published for a stay in France.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/publish.h"
#include "core/registry_schema.h"
#include "dialgate/dialgate.h"
#include "platform/base/clock.h"
#include "platform/calllog/memory_calllog.h"
#include "platform/files/memory_files.h"
#include "platform/registry/memory_registry.h"
#include "platform/secrets/sodium_secrets.h"
#include "tests/support/fake_phone.h"
#include "tests/support/read_all.h"
#include "ui/renderer_choice.h"
#include "ui/user_actions.h"

// Under the leak checker: fontconfig keeps its font cache for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace zorvex::dialgate {
namespace {

using test::ReadAll;

namespace fs = std::filesystem;
using namespace platform::ui;

constexpr std::u16string_view kDir = u"\\Program Files\\Orvane\\Zorvex\\";

class DialgateScreenshot : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("ZORVEX_UI", "qt", 1);
    env.registry = &reg;
    env.clock = &clock;
    env.files = &files;
    env.secrets = &secrets;
    env.phone = &phone;
    schema::Write(reg, schema::kInstallDir, kDir);
    for (const auto& entry : fs::directory_iterator(fs::path(ZORVEX_BUILD_DIR) / "data")) {
      if (entry.path().extension() != ".dat") continue;
      files.Put(std::u16string(kDir) + entry.path().filename().u16string(), ReadAll(entry.path()));
    }
    ProfileStore profiles;
    profiles.Load(files, std::u16string(kDir) + u"profiles.dat");
    ProfileRecord& p = *profiles.Get(profiles.Add());
    p.name.Assign(u"Travel card");
    p.accountNumber.Assign(u"5550001");
    ASSERT_TRUE(SetPin(p, u"8642", secrets));
    p.providerId = 1;       // GlobaLink
    p.homeCountryId = 826;  // United Kingdom
    p.homeCountryCode = 44;
    CardSettingsStore settings;
    settings.Load(files, std::u16string(kDir) + u"settings.dat");
    CardSettingsRecord& r = settings.FindOrCreate(1, 33, 44);
    SetAccessNumber(r, CallKind::International, u"0800999");
    const uint8_t sequence[] = {1, 0, 5, 0, 2, 0, 3, 0, 4, 0};
    SetSequence(r, CallKind::International, sequence);
    ReferenceTables tables;
    auto result =
        PublishSettings(env, profiles, settings, tables, true, ChosenLocation{250, u"France"});
    ASSERT_EQ(result.outcome, PublishResult::Outcome::Published);
  }

  // Runs the dialog on a Qt-drawn phone of that screen and saves it once it is on screen.
  void Shoot(Build build, Screen screen, const std::string& name) {
    std::string error;
    auto renderer = LoadQtRenderer(&error);
    ASSERT_TRUE(renderer) << error;
    WindowManager wm(clock, std::move(renderer), screen);
    UserActions user(wm);
    fs::path dir = fs::path(ZORVEX_BUILD_DIR) / "screenshots";
    fs::create_directories(dir);
    fs::path png = dir / name;
    fs::remove(png);
    bool saved = false;
    wm.SetIdleHandler([&] {
      Hwnd dialog = wm.GetForegroundWindow();
      if (!dialog) return false;
      EXPECT_EQ(wm.renderer().TextsCut(dialog), std::vector<std::string>{}) << name;
      saved = wm.renderer().SaveImage(dialog, png.string());
      return static_cast<bool>(user.PressKey(VK_ESCAPE));
    });
    EXPECT_EQ(RunDialgate(env, wm, build, u"+44 (20) 7946-0999"), IDCANCEL);
    ASSERT_TRUE(saved) << png;
    EXPECT_EQ(ReadAll(png).substr(0, 8), "\x89PNG\r\n\x1a\n");
  }

  platform::ManualClock clock;
  platform::MemoryRegistry reg;
  platform::MemoryFileSystem files;
  platform::MemorySecrets secrets;
  platform::MemoryCallLog callLog;
  platform::FakePhone phone{reg, callLog, clock};
  platform::Env env;
};

TEST_F(DialgateScreenshot, BothBuildsOnBothScreens) {
  Shoot(Build::Touch, Screen::Portrait96(), "dialgate-touch.png");
  Shoot(Build::Keypad, Screen::Portrait96(), "dialgate-keypad.png");
  Shoot(Build::Touch, Screen::Portrait192(), "dialgate-touch-480x640.png");
  Shoot(Build::Keypad, Screen::Portrait192(), "dialgate-keypad-480x640.png");
}

}  // namespace
}  // namespace zorvex::dialgate
