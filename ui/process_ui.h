// The window system of a program that shows windows: the renderer and screen its environment
// asks for (renderer_choice.h), and, when the program runs on a device, its entry in the
// device-wide window list and its request socket in the device's run/ directory.
#pragma once

#include <memory>
#include <string>

#include "platform/base/clock.h"
#include "platform/base/device.h"
#include "ui/run_dir_windows.h"
#include "ui/ui_server.h"
#include "ui/window_manager.h"

namespace zorvex::platform::ui {

class ProcessUi {
 public:
  // device may be null (windows then stay private to the process). Null with the reason in
  // *error when the environment names an unknown renderer or screen, when ZORVEX_UI=qt was
  // asked for and cannot be loaded, or when the request socket cannot be made. Call on the
  // thread that will run the windows.
  static std::unique_ptr<ProcessUi> Open(Clock& clock, const Device* device, std::string* error);
  ~ProcessUi();

  WindowManager& wm() { return *wm_; }

 private:
  ProcessUi() = default;

  std::unique_ptr<RunDirWindows> deviceWindows_;
  std::unique_ptr<WindowManager> wm_;
  std::unique_ptr<UiServer> server_;
};

}  // namespace zorvex::platform::ui
