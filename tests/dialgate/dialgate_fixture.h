// A device for the call-time dialog on fakes: manual clock, registry and files in memory (with
// scrambled tables), secrets, a phone and a telephony line, and a window manager whose loops
// may never wait, so every scenario must end its dialog.
//
// The reference data: four countries, two card providers with access numbers, three profiles
// and two card settings records. Publish() puts the settings applet's defaults into the
// registry exactly as its OK does.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/publish.h"
#include "core/records.h"
#include "core/registry_schema.h"
#include "core/stores.h"
#include "dialgate/dialgate.h"
#include "platform/base/clock.h"
#include "platform/base/env.h"
#include "platform/calllog/memory_calllog.h"
#include "platform/files/memory_files.h"
#include "platform/registry/memory_registry.h"
#include "platform/secrets/sodium_secrets.h"
#include "resources/dialgate/dialgate_resources.h"
#include "tests/support/fake_phone.h"
#include "tests/support/fake_telephony.h"
#include "ui/headless_renderer.h"
#include "ui/user_actions.h"
#include "ui/window_manager.h"

namespace zorvex::dialgate {

namespace res = resources::dialgate;
using platform::ui::Hwnd;

// Country ids of the fixture's country table.
inline constexpr uint32_t kUnitedKingdom = 826;  // 44
inline constexpr uint32_t kFrance = 250;         // 33
// Profiles: their index in profiles.dat.
inline constexpr size_t kTravelCard = 0;  // GlobaLink (1), home 44
inline constexpr size_t kBusiness = 1;    // Orbitel (2), home 44
inline constexpr size_t kAlpha = 2;       // GlobaLink (1), home 33

// GlobaLink's international sequence from France: access number, wait for the dial tone,
// account number, three pauses, PIN, destination.
inline const std::vector<uint8_t> kFranceSequence = {1, 0, 5, 0, 2, 0, 5, 3, 3, 0, 4, 0};

// A headless renderer that remembers whether a dialog ever became visible.
class WatchingRenderer : public platform::ui::HeadlessRenderer {
 public:
  explicit WatchingRenderer(bool* dialogShown)
      : HeadlessRenderer(Waiting::kFailWhenIdle), dialogShown_(dialogShown) {}
  void Attach(platform::ui::WindowManager& manager) override { wm_ = &manager; }
  void WindowChanged(Hwnd hwnd, platform::ui::Change change) override;

 private:
  bool* dialogShown_;
  platform::ui::WindowManager* wm_ = nullptr;
};

// Public, so that rows of case tables can act on it.
class DialgateTest : public ::testing::Test {
 public:
  DialgateTest();

  // --- Setting up the device.
  std::u16string Path(std::u16string_view name) const;
  void PutTable(std::u16string_view name, std::string_view text);
  // Writes profiles.dat (selected: the store's selected index) and settings.dat.
  void SaveStores(size_t selected = kTravelCard);
  // The settings applet's OK with the location chosen on its card settings page.
  void Publish(uint32_t locationId, std::u16string_view locationName,
               size_t selected = kTravelCard);
  void SetPhoneSettings(uint32_t bits);
  void SetCurrentLocation(uint32_t id);

  // --- Running Dialgate. The steps run one by one whenever the dialog waits for the user.
  using Step = std::function<void()>;
  intptr_t Run(Build build, std::u16string_view commandLine, std::deque<Step> steps = {});
  void Script(std::deque<Step> steps);

  // --- Looking at the dialog (valid inside steps).
  Hwnd Dialog();
  Hwnd Item(int id);
  const platform::ui::Window& State(int id);
  std::u16string Text(int id);
  std::vector<std::u16string> Items(int id);
  std::vector<intptr_t> ItemData(int id);
  int Selection(int id);
  bool Checked(int id);
  bool Visible(int id);
  bool Enabled(int id);

  // --- What happened.
  std::vector<std::u16string> Dialed() const { return phone.Dialed(); }
  // The plain "UseNumber" behind its protected form; nullopt when there is none. Fails the
  // test when the stored value is not in protected form.
  std::optional<std::u16string> UseNumber();
  int TableReads() const;  // reads of the table and user files since Run began

  platform::ManualClock clock;
  platform::MemoryRegistry reg;
  platform::MemoryFileSystem files;
  platform::MemorySecrets secrets;
  platform::MemoryCallLog callLog;
  platform::FakePhone phone{reg, callLog, clock};
  platform::FakeTelephony telephony;
  platform::Env env;
  bool dialogShown = false;
  platform::ui::WindowManager wm{clock, std::make_unique<WatchingRenderer>(&dialogShown)};
  platform::ui::UserActions user{wm};
  std::vector<uint32_t> myMade;  // every "MyMade" written, in order

  ProfileStore profiles;
  CardSettingsStore cardSettings;

 private:
  int readsAtStart_ = 0;
};

}  // namespace zorvex::dialgate
