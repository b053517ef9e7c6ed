// The phone application drawn by Qt (offscreen) at both phone sizes: the dial pad and the call
// screen saved as pictures, so a person can look at them, every text of them whole.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "device/phone-app/phone_app.h"
#include "platform/calllog/memory_calllog.h"
#include "platform/registry/memory_registry.h"
#include "tests/device/phone-app/app_fakes.h"
#include "ui/renderer_choice.h"

namespace zorvex::phone_app {
namespace {

namespace fs = std::filesystem;
using namespace platform::ui;

// Reads the first 8 bytes in binary; if the file is missing or shorter, the rest stays '\0', so
// the PNG signature check fails instead of reading past the data.
std::string Head(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string head(8, '\0');
  in.read(head.data(), 8);
  return head;
}

TEST(PhoneAppScreenshot, DialPadAndCallScreenAtBothSizes) {
  // Must be set before LoadQtRenderer so Qt draws without a display; the 1 overwrites any value
  // already set.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  struct Size {
    platform::ui::Screen screen;
    std::string suffix;
  } sizes[] = {{platform::ui::Screen::Portrait96(), ""},
               {platform::ui::Screen::Portrait192(), "-480x640"}};
  // Each size gets its own clock, window manager, fakes and app, so nothing from the first pass
  // leaks into the second.
  for (const Size& size : sizes) {
    SCOPED_TRACE(size.screen.width);
    std::string error;
    auto renderer = LoadQtRenderer(&error);
    ASSERT_TRUE(renderer) << error;
    platform::ManualClock clock;
    WindowManager wm(clock, std::move(renderer), size.screen);
    test::ScriptedPhone phone;
    platform::MemoryCallLog callLog;
    platform::MemoryRegistry registry;
    test::FakeProcesses processes;
    PhoneApp app(wm, {phone, callLog, registry, processes});
    Hwnd window = app.Open();
    ASSERT_NE(window, kNoWindow);

    fs::path dir = fs::path(ZORVEX_BUILD_DIR) / "screenshots";
    fs::create_directories(dir);
    auto shoot = [&](const std::string& name) {
      fs::path png = dir / (name + size.suffix + ".png");
      // Removing any old picture first keeps a stale file from passing the signature check when
      // SaveImage writes nothing.
      fs::remove(png);
      // Messages still queued are handled first, so the picture shows the finished screen.
      wm.PumpUntilIdle();
      ASSERT_TRUE(wm.renderer().SaveImage(window, png.string())) << png;
      EXPECT_EQ(Head(png), "\x89PNG\r\n\x1a\n") << png;
      // An empty list means every text on the window was drawn whole.
      EXPECT_EQ(wm.renderer().TextsCut(window), std::vector<std::string>{}) << png;
    };
    for (char16_t c : std::u16string_view(u"+12125550199")) wm.SendMessage(window, WM_CHAR, c, 1);
    shoot("phone-app");

    platform::PhoneStatus talking;
    talking.state = platform::CallState::Talking;
    talking.number = u"03023125101";
    talking.tonesLeft = 21;
    talking.waiting = platform::ToneWait::Pause;
    // The scripted phone's new status is only shown after app.Refresh(), which comes before the
    // call screen is shot.
    phone.status = talking;
    app.Refresh();
    shoot("phone-app-call");
  }
}

}  // namespace
}  // namespace zorvex::phone_app
