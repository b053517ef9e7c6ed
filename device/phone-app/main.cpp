// zorvex-phone-app: the phone application of a device: dial pad, call screen with the in-call
// menu, call history. Talks to the device's radio (zorvex-phone) and follows the phone's
// "Status"; draws with Qt when a display is there, otherwise runs headless and is driven with
// 'zorvex-device ui ...'. One per device (run/phone-app.pid holds a lock). Ends when its window
// closes or on SIGTERM / SIGINT.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <iostream>
#include <thread>

#include "core/registry_schema.h"
#include "device/phone-app/phone_app.h"
#include "platform/base/clock.h"
#include "platform/device_env.h"
#include "platform/notify/state_broker.h"
#include "platform/process/daemon.h"
#include "ui/process_ui.h"

namespace {

using namespace zorvex;
namespace ui = platform::ui;

constexpr const char* kProgram = "zorvex-phone-app";

void PrintHelp() {
  std::cout << "usage: " << kProgram << " [--keypad]\n\n"
            << "The phone application of the device named by ZORVEX_DEVICE: a dial pad (Talk\n"
            << "places the call through the device's phone), the call screen with Continue,\n"
            << "Hang up and the in-call menu, and the call history. Draws with Qt when a display\n"
            << "is available (ZORVEX_UI=qt|headless chooses); headless, drive it with\n"
            << "'zorvex-device ui dump|click|menu'. One per device. Ends when the window is\n"
            << "closed (not on Escape, which only closes an open menu) or on SIGTERM.\n\n"
            << "  --keypad  a keypad phone: no touch pad; digits, '*', '#', '+' and Backspace\n"
            << "            from the keys (ui key), F1 and F2 are the soft keys Talk and End;\n"
            << "            Talk with no number shows the call history.\n";
}

int Fail(const std::string& message) {
  std::cerr << kProgram << ": " << message << std::endl;
  return 1;
}

int Run(phone_app::PadKind kind) {
  // Signals are taken by one thread that ends the message loop; block them everywhere first.
  sigset_t stop = platform::MaskStopSignals();

  std::string error;
  auto deviceEnv = platform::DeviceEnv::Open(&error);
  if (!deviceEnv) return Fail(error);
  const platform::Env& env = deviceEnv->env();
  // One phone application per device: a second would show a second phone, and both would
  // answer the same ui requests.
  std::error_code ec;
  std::filesystem::create_directories(deviceEnv->device().RunDir(), ec);
  int pidFd = platform::LockPidFile(deviceEnv->device().RunDir() / "phone-app.pid",
                                    "the phone application of this device", &error);
  if (pidFd < 0) return Fail(error);
  platform::WritePid(pidFd);
  platform::SystemClock clock;
  auto processUi = ui::ProcessUi::Open(clock, &deviceEnv->device(), &error);
  if (!processUi) return Fail(error);
  ui::WindowManager& wm = processUi->wm();

  phone_app::PhoneApp app(wm, {*env.phone, *env.callLog, *env.registry, *env.processes}, kind);
  app.OnClosed([&wm] { wm.PostQuitMessage(0); });
  ui::Hwnd window = app.Open();
  if (window == ui::kNoWindow) return Fail("cannot create the window");

  // The phone's state word moves the window between its screens.
  platform::NotifyHandle subscription = env.broker->Subscribe(
      schema::kPhoneStateKey.hive, schema::kPhoneStateKey.path, schema::kStatus.name, 0xFFFFFFFFu,
      [&wm, &app, window](uint32_t, std::span<const uint8_t>) {
        wm.PostTask(window, [&app] { app.Refresh(); });
      });
  if (subscription == platform::kNoNotify) {
    std::cerr << kProgram << ": cannot follow the phone's status; the window shows the call "
              << "only while it refreshes itself" << std::endl;
  }

  std::thread signals([&wm, stop] {
    int signal = 0;
    sigwait(&stop, &signal);
    // WM_QUIT goes to the queue of the thread that posts it: post it from the loop's own.
    wm.PostTaskToThread(wm.uiThread(), [&wm] { wm.PostQuitMessage(0); });
  });

  std::cerr << kProgram << ": started (pid " << getpid() << ", " << wm.renderer().Name()
            << " windows)" << std::endl;
  int rc = wm.RunMessageLoop();
  // Wakes the signal thread when the window closed first.
  pthread_kill(signals.native_handle(), SIGTERM);
  signals.join();
  env.broker->Close(subscription);
  std::cerr << kProgram << ": stopped" << std::endl;
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  auto kind = phone_app::PadKind::kTouch;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      PrintHelp();
      return 0;
    }
    if (std::strcmp(argv[i], "--keypad") == 0) {
      kind = phone_app::PadKind::kKeypad;
      continue;
    }
    std::cerr << kProgram << ": unexpected argument '" << argv[i] << "' (see --help)\n";
    return 2;
  }
  try {
    return Run(kind);
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
}
