// zorvex-control-panel: the device's control panel. Lists the applets in "\Windows\" and opens
// the one the person double-taps; "--open FILE" opens one directly (as `zorvex-device
// settings` does) and ends when it closes; "--list" prints them and ends.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <thread>

#include "device/control-panel/control_panel.h"
#include "platform/base/clock.h"
#include "platform/base/device.h"
#include "platform/base/text.h"
#include "platform/device_env.h"
#include "platform/process/daemon.h"
#include "ui/process_ui.h"

namespace {

using namespace zorvex;
namespace ui = platform::ui;

constexpr const char* kProgram = "zorvex-control-panel";

void PrintHelp() {
  std::cout << "usage: " << kProgram << " [--open FILE | --list]\n\n"
            << "The control panel of the device named by ZORVEX_DEVICE: lists the applets in\n"
            << "\\Windows\\ (files ending in .cpl) and opens the one chosen.\n\n"
            << "  --open FILE  opens applet FILE (e.g. Zorvex.cpl) directly; ends when it closes\n"
            << "  --list       prints FILE, name and information of each applet and ends\n\n"
            << "Draws with Qt when a display is available (ZORVEX_UI=qt|headless chooses);\n"
            << "headless, drive it with 'zorvex-device ui ...'.\n\n"
            << "  ZORVEX_CONTROL_PANEL_SAY_SHOWN  when set: with --open, print \"shown\" once the\n"
            << "                   applet's window is first on screen (for timing)\n";
}

// For start-up timing: once the opened applet's window is on screen (its first page made and
// drawn), say so, once.
void SayWhenShown(ui::WindowManager& wm) {
  wm.SetIdleHandler([&wm, said = false]() mutable {
    if (said) return false;
    ui::Hwnd window = wm.GetForegroundWindow();
    if (window == ui::kNoWindow || !wm.IsWindowVisible(window)) return false;
    wm.renderer().Wait(0);  // lets the renderer draw what the model shows
    std::cout << "shown" << std::endl;
    said = true;
    return true;
  });
}

int Fail(const std::string& message, int code = 1) {
  std::cerr << kProgram << ": " << message << std::endl;
  return code;
}

int Run(const std::string& open, bool list) {
  sigset_t stop = platform::MaskStopSignals();

  std::string error;
  auto device = platform::OpenDeviceFromEnvironment(&error);
  if (!device) return Fail(error);
  // The device's services open on a thread of their own while the window system loads (with
  // Qt, tens of milliseconds): an applet needs both before its first frame. They are what the
  // applets use: none subscribes to state or reads the call log, so neither the state broker's
  // connections and watcher threads nor the call log are opened.
  std::unique_ptr<platform::DeviceEnv> deviceEnv;
  std::string envError;
  std::thread opening([&] {
    deviceEnv = platform::DeviceEnv::OpenDevice(
        *device, &envError, platform::EnvServices{.broker = false, .callLog = false});
  });
  platform::SystemClock clock;
  auto processUi = ui::ProcessUi::Open(clock, &*device, &error);
  opening.join();
  if (!deviceEnv) return Fail(envError);
  if (!processUi) return Fail(error);
  ui::WindowManager& wm = processUi->wm();
  // Applets bind these when they are loaded.
  ui::SetProcessWindowManager(&wm);
  ui::SetProcessEnv(&deviceEnv->env());

  int rc = 0;
  {
    control_panel::ControlPanel panel(wm, *deviceEnv->env().processes);
    std::vector<std::string> problems;
    panel.Load(control_panel::FindAppletFiles(deviceEnv->device().FsRoot() / "Windows"), &problems);
    for (const auto& p : problems) std::cerr << kProgram << ": " << p << std::endl;
    if (list) {
      for (const auto& a : panel.applets()) {
        std::cout << platform::Utf16ToUtf8(a.file) << "\t" << platform::Utf16ToUtf8(a.name) << "\t"
                  << platform::Utf16ToUtf8(a.info) << "\n";
      }
    } else if (!open.empty()) {
      int index = panel.Find(platform::Utf8ToUtf16(open));
      if (index < 0) {
        rc = Fail("no applet " + open + " in \\Windows\\");
      } else {
        std::thread signals([&wm, stop] {
          int signal = 0;
          sigwait(&stop, &signal);
          // Ends whatever loop runs: the applet's sheet closes as cancelled.
          wm.PostTaskToThread(wm.uiThread(), [&wm] {
            for (ui::Hwnd top : wm.TopLevelWindows()) wm.PostMessage(top, ui::WM_CLOSE);
          });
        });
        std::cerr << kProgram << ": opening " << open << " (pid " << getpid() << ")" << std::endl;
        if (const char* v = std::getenv("ZORVEX_CONTROL_PANEL_SAY_SHOWN"); v && *v) {
          SayWhenShown(wm);
        }
        panel.Open(index, ui::kNoWindow);
        pthread_kill(signals.native_handle(), SIGTERM);
        signals.join();
      }
    } else if (!panel.OpenWindow()) {
      rc = Fail("cannot create the window");
    } else {
      std::thread signals([&wm, stop] {
        int signal = 0;
        sigwait(&stop, &signal);
        wm.PostTaskToThread(wm.uiThread(), [&wm] { wm.PostQuitMessage(0); });
      });
      std::cerr << kProgram << ": started (pid " << getpid() << ")" << std::endl;
      rc = wm.RunMessageLoop();
      pthread_kill(signals.native_handle(), SIGTERM);
      signals.join();
    }
  }
  ui::SetProcessWindowManager(nullptr);
  ui::SetProcessEnv(nullptr);
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  std::string open;
  bool list = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      PrintHelp();
      return 0;
    }
    if (std::strcmp(argv[i], "--open") == 0 && i + 1 < argc) {
      open = argv[++i];
    } else if (std::strcmp(argv[i], "--list") == 0) {
      list = true;
    } else {
      return Fail(std::string("unexpected argument '") + argv[i] + "' (see --help)", 2);
    }
  }
  if (list && !open.empty()) return Fail("--open and --list exclude each other", 2);
  try {
    return Run(open, list);
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
}
