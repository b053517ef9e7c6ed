// The device's control panel: finds the applets in "\Windows\" (files ending in ".cpl"), asks
// each for its name, information and icon (CPL_NEWINQUIRE) and opens one (CPL_DBLCLK). Its
// window lists them; a double tap (or "Open") opens the chosen one.
//
// Applets are libraries of this process: before loading them the program registers its window
// manager and environment (control_panel.h of the platform), which they bind when loaded.
// Runs on the window manager's thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/process/process.h"
#include "ui/control_panel.h"
#include "ui/window_manager.h"

namespace zorvex::control_panel {

namespace ui = platform::ui;

inline constexpr int kAppletList = 100;
inline constexpr int kOpenCommand = 1;
inline constexpr int kCloseCommand = 2;
inline constexpr std::u16string_view kWindowTitle = u"Settings";

struct Applet {
  std::u16string file;  // "Zorvex.cpl"
  int index = 0;        // of the library's applets
  std::u16string name;
  std::u16string info;
  uint32_t icon = 0;
  ui::CplAppletFn entry = nullptr;
};

class ControlPanel {
 public:
  ControlPanel(ui::WindowManager& wm, platform::Processes& processes)
      : wm_(wm), processes_(processes) {}
  ~ControlPanel();  // sends CPL_EXIT to every applet and unloads the libraries
  ControlPanel(const ControlPanel&) = delete;
  ControlPanel& operator=(const ControlPanel&) = delete;

  // Loads the given applet files of "\Windows\"; those that cannot be loaded, lack the entry
  // point or refuse CPL_INIT are left out with a line in *problems.
  void Load(const std::vector<std::u16string>& files, std::vector<std::string>* problems);
  const std::vector<Applet>& applets() const { return applets_; }
  // The applet of that file (letters without regard to case), or -1.
  int Find(std::u16string_view file) const;
  // CPL_DBLCLK; returns when the applet's own window has closed.
  bool Open(int index, ui::Hwnd parent);
  // The list window, shown; kNoWindow when it cannot be made.
  ui::Hwnd OpenWindow();

 private:
  struct Library {
    std::unique_ptr<platform::Library> library;
    ui::CplAppletFn entry = nullptr;
    int count = 0;
  };
  intptr_t Proc(ui::Hwnd dlg, uint32_t message, ui::WParam wParam, ui::LParam lParam);

  ui::WindowManager& wm_;
  platform::Processes& processes_;
  std::vector<Library> libraries_;
  std::vector<Applet> applets_;
  ui::Hwnd window_ = ui::kNoWindow;
};

// The ".cpl" files of the device's "\Windows\" folder (host directory windowsDir), sorted.
std::vector<std::u16string> FindAppletFiles(const std::filesystem::path& windowsDir);

}  // namespace zorvex::control_panel
