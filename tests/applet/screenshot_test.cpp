// The settings sheet drawn by the Qt renderer on Qt's offscreen platform at both resolutions,
// saved as PNG pictures into the build directory (screenshots/settings-*.png), every text of
// each picture whole.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "applet/cpl/control_panel_entry.h"
#include "applet/framework/module.h"
#include "applet/pages/settings_data.h"
#include "core/registry_schema.h"
#include "core/stores.h"
#include "core/table_file.h"
#include "platform/base/clock.h"
#include "platform/base/text.h"
#include "platform/files/memory_files.h"
#include "platform/process/process.h"
#include "platform/registry/memory_registry.h"
#include "platform/registry/reg_key.h"
#include "platform/secrets/sodium_secrets.h"
#include "resources/applet/applet_resources.h"
#include "tests/support/read_all.h"
#include "tests/support/table_fixture.h"
#include "ui/control_actions.h"
#include "ui/property_sheet.h"
#include "ui/renderer_choice.h"
#include "ui/user_actions.h"

// Under the leak checker: fontconfig keeps its font cache for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace zorvex::applet {
namespace {

using test::ReadAll;

namespace fs = std::filesystem;

// Saves the picture of a window; every text in it must show whole.
bool SaveWhole(ui::WindowManager& wm, ui::Hwnd window, const fs::path& png) {
  // TextsCut lists the texts that do not fit their controls; comparing it with an empty list
  // prints any cut text with the picture's name, and the picture is saved either way.
  EXPECT_EQ(wm.renderer().TextsCut(window), std::vector<std::string>{}) << png.filename();
  return wm.renderer().SaveImage(window, png.string());
}

// What a picture of the sheet needs: the Qt renderer on Qt's offscreen platform, and a manual
// clock with an in-memory registry, files and key store bound as the applet's environment.
struct PictureDevice {
  // The variable is set before the Qt renderer is loaded, so Qt draws offscreen and needs no
  // display.
  PictureDevice() {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::string error;
    renderer = ui::LoadQtRenderer(&error);
    // A constructor cannot ASSERT, so each caller ASSERTs that the renderer loaded before using
    // it.
    EXPECT_TRUE(renderer) << error;
    // env holds the addresses of this object's members, so the device must stay in place while the
    // module uses env.
    env.registry = &registry;
    env.clock = &clock;
    env.files = &files;
    env.secrets = &secrets;
  }
  std::unique_ptr<ui::Renderer> renderer;
  platform::ManualClock clock;
  platform::MemoryRegistry registry;
  platform::MemoryFileSystem files;
  platform::MemorySecrets secrets;
  platform::Env env;
};

void Shoot(ui::Screen screen, const std::string& name) {
  PictureDevice device;
  ASSERT_TRUE(device.renderer);
  // The binding follows the member order, renderer first and env last.
  auto& [renderer, clock, registry, files, secrets, env] = device;
  // The renderer moves into the window manager, leaving device.renderer empty.
  ui::WindowManager wm(clock, std::move(renderer), screen);
  ui::UserActions user(wm);
  ui::ModuleResources module = resources::applet::Resources();
  ASSERT_EQ(AttachModule(&module, &wm, &env), 1);
  fs::path dir = fs::path(ZORVEX_BUILD_DIR) / "screenshots";
  fs::create_directories(dir);
  fs::path png = dir / name;
  // An old picture is removed first, so a stale file cannot pass the signature check at the end.
  fs::remove(png);
  bool saved = false;
  // The handler runs while the sheet's loop is idle: until the sheet is in front there is nothing
  // to do, then one call saves the picture and closes the sheet, which lets ShowSettingsSheet
  // return.
  wm.SetIdleHandler([&] {
    Hwnd sheet = wm.GetForegroundWindow();
    if (!sheet) return false;
    saved = SaveWhole(wm, sheet, png);
    return static_cast<bool>(user.Close(sheet));
  });
  EXPECT_EQ(ShowSettingsSheet(ui::kNoWindow), 0);
  // The handler captures locals by reference, so it is cleared before they go and before the
  // module is detached.
  wm.SetIdleHandler({});
  DetachModule();
  ASSERT_TRUE(saved) << png;
  // A PNG file begins with its fixed eight-byte signature.
  EXPECT_EQ(ReadAll(png).substr(0, 8), "\x89PNG\r\n\x1a\n");
}

TEST(SettingsScreenshot, TheSheetOnBothScreens) {
  Shoot(ui::Screen::Portrait96(), "settings-sheet.png");
  // The second picture's name carries its 480x640 size.
  Shoot(ui::Screen::Portrait192(), "settings-sheet-480x640.png");
}

// The General page with two calling-card profiles, and the profile dialog editing one of them.
namespace general {

// The trailing backslash lets file names be appended directly.
constexpr std::u16string_view kDir = u"\\Program Files\\Orvane\\Zorvex\\";

void PutTable(platform::MemoryFileSystem& files, std::u16string_view name, std::string_view text) {
  test::PutTable(files, std::u16string(kDir) + std::u16string(name), text);
}

void ShootGeneral(ui::Screen screen, const std::string& suffix) {
  PictureDevice device;
  ASSERT_TRUE(device.renderer);
  auto& [renderer, clock, registry, files, secrets, env] = device;
  // The install directory is where the tables and the profile file below are put; the enable flag
  // is set to 1.
  schema::Write(registry, schema::kInstallDir, kDir);
  schema::Write(registry, schema::kEnable, 1);
  // Rows are semicolon-separated with CRLF endings; the profiles below use provider ids 7 and 8
  // and home country 3 with code 44, all found in these rows.
  PutTable(files, u"country.dat", "1;United States;1\r\n3;United Kingdom;44\r\n4;France;33\r\n");
  PutTable(files, u"manufacturers.dat", "7;acme;Acme Cards\r\n8;globe;Globe Talk\r\n");
  // The profiles are saved to the files before the module attaches, so the General page finds both
  // when the sheet opens; the PIN is set through the key store, which Save also needs.
  ProfileStore store;
  store.Load(files, std::u16string(kDir) + u"profiles.dat");
  for (auto [name, provider] : {std::pair{u"Travel card", 7u}, std::pair{u"Home card", 8u}}) {
    ProfileRecord& p = *store.Get(store.Add());
    p.name.Assign(name);
    p.accountNumber.Assign(u"5550001");
    ASSERT_TRUE(SetPin(p, u"2468", secrets));
    p.providerId = provider;
    p.homeCountryId = 3;
    p.homeCountryCode = 44;
  }
  ASSERT_TRUE(store.Save(secrets));

  ui::WindowManager wm(clock, std::move(renderer), screen);
  ui::UserActions user(wm);
  ui::ModuleResources module = resources::applet::Resources();
  ASSERT_EQ(AttachModule(&module, &wm, &env), 1);
  fs::path dir = fs::path(ZORVEX_BUILD_DIR) / "screenshots";
  fs::create_directories(dir);
  fs::path page = dir / ("settings-general" + suffix + ".png");
  fs::path dialog = dir / ("settings-profile" + suffix + ".png");
  fs::remove(page);
  fs::remove(dialog);
  bool pageSaved = false, dialogSaved = false;
  // step counts idle calls with a window in front: 0 is the General page, 1 the profile dialog
  // opened by the click, and any later call closes what is in front.
  int step = 0;
  wm.SetIdleHandler([&] {
    Hwnd front = wm.GetForegroundWindow();
    if (!front) return false;
    switch (step++) {
      case 0: {
        pageSaved = SaveWhole(wm, front, page);
        // The edit button lives on the General page, the sheet's first page window, not on the
        // sheet itself.
        Hwnd general = ui::SheetPageWindows(wm, front)[0];
        user.Click(wm.GetDlgItem(general, resources::applet::kEditProfileButton));
        return true;
      }
      case 1:
        dialogSaved = SaveWhole(wm, front, dialog);
        // The dialog is cancelled through its menu, leaving the stored profile as it was.
        return static_cast<bool>(user.ChooseMenuCommand(front, ui::IDCANCEL));
      default:
        // Once the dialog has closed the sheet is in front again and is closed here.
        return static_cast<bool>(user.Close(front));
    }
  });
  EXPECT_EQ(ShowSettingsSheet(ui::kNoWindow), 0);
  wm.SetIdleHandler({});
  DetachModule();
  ASSERT_TRUE(pageSaved) << page;
  ASSERT_TRUE(dialogSaved) << dialog;
  // Only the dialog's file is checked for the signature; the page's is covered by pageSaved.
  EXPECT_EQ(ReadAll(dialog).substr(0, 8), "\x89PNG\r\n\x1a\n");
}

TEST(SettingsScreenshot, TheGeneralPageAndTheProfileDialogOnBothScreens) {
  ShootGeneral(ui::Screen::Portrait96(), "");
  ShootGeneral(ui::Screen::Portrait192(), "-480x640");
}

}  // namespace general

// ---- The Phone settings, Update and About pages, the update's progress dialog and its log.

// An update tool that runs until it is cancelled, or fails at its first look.
class PictureTool : public platform::Process {
 public:
  // With fails set the tool exits at once with code 2; otherwise every wait times out until it is
  // terminated, after which it reports code 0.
  explicit PictureTool(bool fails) : fails_(fails) {}
  int Id() const override { return 1; }
  platform::WaitResult Wait(uint32_t) override {
    return fails_ || ended_ ? platform::WaitResult::Exited : platform::WaitResult::TimedOut;
  }
  std::optional<int> ExitCode() override {
    if (fails_) return 2;
    return ended_ ? std::optional<int>(0) : std::nullopt;
  }
  // exchange returns the old flag, so only the first call reports having ended the tool.
  bool Terminate(int) override { return !std::exchange(ended_, true); }

 private:
  bool fails_;
  bool ended_ = false;
};

class PictureProcesses : public platform::Processes {
 public:
  std::unique_ptr<platform::Process> Create(std::u16string_view, std::u16string_view,
                                            std::string*) override {
    // Each run gets a new tool that reads toolFails when created, so changing the flag affects
    // only the next run.
    return std::make_unique<PictureTool>(toolFails);
  }
  std::unique_ptr<platform::Library> LoadLibrary(std::u16string_view, std::u16string_view,
                                                 std::string*) override {
    // No library is ever loaded.
    return nullptr;
  }
  bool toolFails = false;
};

void ShootUpdatePages(ui::Screen screen, const std::string& suffix) {
  namespace res = resources::applet;
  PictureDevice device;
  ASSERT_TRUE(device.renderer);
  auto& [renderer, clock, registry, files, secrets, env] = device;
  PictureProcesses processes;
  env.processes = &processes;
  // The install directory and PhoneSettings = 1 are written straight into the registry.
  auto key = platform::RegKey::Create(registry, platform::Hive::CurrentUser,
                                      u"\\Software\\Orvane\\Zorvex");
  key->WriteString(u"InstallDir", u"\\Program Files\\Orvane\\Zorvex\\");
  key->WriteDword(u"PhoneSettings", 1);
  // A log of an earlier failed run is put in the install directory, converted to the narrow
  // encoding the file holds, so the log dialog has lines to show.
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
  // Yes/no boxes are answered yes and every other box OK, so no box waits for a person.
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
    if (SaveWhole(wm, wm.GetForegroundWindow(), png)) saved.push_back(png);
  };
  // The sheet is remembered at the first step, so later steps switch its tabs and close it even
  // while a dialog is in front.
  Hwnd sheet = ui::kNoWindow;
  auto click = [&](int id) { user.Click(ui::FindControl(wm, wm.GetForegroundWindow(), id)); };
  // One step runs per idle call: the pages at tabs 2, 4 and 3 are pictured, then a run is started
  // and pictured, cancelled, a failing run is started, and its log is pictured.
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
        // The next run's tool exits at its first wait with code 2.
        processes.toolFails = true;
        click(res::kCheckForUpdatesButton);
      },
      [&] { clock.Advance(200); },
      [&] { save("update-log"); },
      [&] { user.ClickDone(wm.GetForegroundWindow()); },
      [&] { user.Close(sheet); },
  };
  // next indexes the step to run; once all have run the handler returns false.
  size_t next = 0;
  wm.SetIdleHandler([&] {
    if (next >= steps.size()) return false;
    steps[next++]();
    return true;
  });
  EXPECT_EQ(ShowSettingsSheet(ui::kNoWindow), 0);
  wm.SetIdleHandler({});
  DetachModule();
  // Five pictures: phone, about, update, progress and log.
  ASSERT_EQ(saved.size(), 5u);
  for (const fs::path& png : saved) EXPECT_EQ(ReadAll(png).substr(0, 8), "\x89PNG\r\n\x1a\n");
}

TEST(SettingsScreenshot, PhoneUpdateAndAboutPagesAndTheUpdateDialogs) {
  ShootUpdatePages(ui::Screen::Portrait96(), "");
  ShootUpdatePages(ui::Screen::Portrait192(), "-480x640");
}

// The Card settings page of a profile away from home, and the sequence editor opened from it
// with its wait and digits dialogs.
void ShootCardSettings(ui::Screen screen, const std::string& suffix) {
  PictureDevice device;
  ASSERT_TRUE(device.renderer);
  auto& [renderer, clock, registry, files, secrets, env] = device;
  const std::u16string dir = u"\\Program Files\\Orvane\\Zorvex\\";
  schema::Write(registry, schema::kInstallDir, dir);
  // Location 2 is the row with code 33, the code the access numbers below are listed under.
  schema::Write(registry, schema::kCurrentLocation, 2);
  auto put = [&](const char16_t* name, std::string_view text) {
    test::PutTable(files, dir + name, text);
  };
  put(u"country.dat", "1;United Kingdom;44\r\n2;France;33\r\n3;Germany;49\r\n");
  put(u"manufacturers.dat", "7;acme;Acme Cards\r\n");
  // Each row holds a location code, a number and an optional comment.
  put(u"acme.dat", "33;0800111; (evenings)\r\n33;0800222;\r\n");
  ui::WindowManager wm(clock, std::move(renderer), screen);
  ui::UserActions user(wm);
  ui::ControlActions controls(wm);
  ui::ModuleResources module = resources::applet::Resources();
  // The profile as an earlier OK saved it: the General page reads it when the sheet opens.
  {
    // The profile is saved before the module attaches, with provider 7 and home code 44.
    ProfileStore profiles;
    profiles.Load(files, dir + u"profiles.dat");
    ProfileRecord& profile = *profiles.Get(profiles.Add());
    profile.name.Assign(u"Travel card");
    // Commas join three assignments in one statement.
    profile.providerId = 7, profile.homeCountryId = 1, profile.homeCountryCode = 44;
    ASSERT_TRUE(profiles.Save(secrets));
  }
  ASSERT_EQ(AttachModule(&module, &wm, &env), 1);
  // This needs the attached module's data; the record is found or made for 7, 33 and 44.
  CardSettingsRecord& record = TheSettingsData().cardSettings.FindOrCreate(7, 33, 44);
  // Steps are byte pairs of kind and argument, except digits: 6, then a count and that many
  // characters. These 13 bytes are access number, wait for dial tone, account, PIN, dial "#" and
  // destination.
  SetSequence(record, CallKind::International,
              std::vector<uint8_t>{1, 0, 5, 0, 2, 0, 3, 0, 6, 1, '#', 4, 0});
  fs::path dir_out = fs::path(ZORVEX_BUILD_DIR) / "screenshots";
  fs::create_directories(dir_out);
  std::vector<fs::path> saved;
  std::vector<std::u16string> titles;
  // The title is kept even when saving fails, and the titles are checked in order at the end.
  auto save = [&](Hwnd window, const std::string& name) {
    fs::path png = dir_out / (name + suffix + ".png");
    fs::remove(png);
    if (SaveWhole(wm, window, png)) saved.push_back(png);
    titles.push_back(wm.GetWindowText(window));
  };
  auto front = [&] { return wm.GetForegroundWindow(); };
  auto item = [&](int id) { return wm.GetDlgItem(front(), id); };
  namespace res = resources::applet;
  std::vector<std::function<void()>> steps = {
      [&] { controls.PickTab(front(), 1); },
      [&] {
        save(front(), "card-settings");
        // The button lives on the page window, the sheet's second, not on the sheet.
        Hwnd page = ui::SheetPageWindows(wm, front())[1];
        user.Click(wm.GetDlgItem(page, res::kInternationalCallsButton));
      },
      [&] {
        save(front(), "sequence-editor");
        user.Click(item(res::kAddWaitButton));
      },
      [&] {
        user.Click(item(res::kWaitTimeRadio));
        // The seconds start at 2 and go up by 2, so four steps show 10 in the picture.
        user.Spin(item(res::kWaitSpinner), 4);
        save(front(), "wait-for");
        // Each dialog is cancelled, so the stored sequence is not changed.
        user.Click(item(ui::IDCANCEL));
      },
      [&] { user.Click(item(res::kAddDigitsButton)); },
      [&] {
        user.TypeText(item(res::kDigitsField), u"123#");
        save(front(), "specify-digits");
        user.Click(item(ui::IDCANCEL));
      },
      [&] { user.ChooseMenuCommand(front(), ui::IDCANCEL); },
      [&] { user.Close(front()); },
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
  // Four pictures and titles: the sheet, the editor, the wait dialog and the digits dialog.
  ASSERT_EQ(saved.size(), 4u);
  EXPECT_EQ(titles, (std::vector<std::u16string>{u"Zorvex 1.0", u"Dialing sequence", u"Wait for",
                                                 u"Specify digits"}));
  for (const fs::path& png : saved) EXPECT_EQ(ReadAll(png).substr(0, 8), "\x89PNG\r\n\x1a\n");
}

TEST(SettingsScreenshot, CardSettingsAndTheSequenceEditorOnBothScreens) {
  ShootCardSettings(ui::Screen::Portrait96(), "");
  ShootCardSettings(ui::Screen::Portrait192(), "-480x640");
}

}  // namespace
}  // namespace zorvex::applet
