// zorvex-device settings: opens Zorvex's settings on the device, as tapping its icon in the
// control panel does. The control panel runs in the background with the applet open; when the
// settings are open already (in any process of the device) they come to the front instead.
#include <chrono>
#include <filesystem>
#include <iostream>
#include <thread>

#include "device/zorvex-device/sibling_program.h"
#include "device/zorvex-device/verbs.h"
#include "platform/base/device.h"
#include "platform/process/process.h"
#include "ui/run_dir_windows.h"

namespace zorvex::device_tool {
namespace {

namespace fs = std::filesystem;
namespace ui = platform::ui;

// Help text printed for --help before the device is opened.
constexpr const char* kHelp =
    "usage: zorvex-device settings\n\n"
    "Opens the Zorvex settings (the applet \\Windows\\Zorvex.cpl) on the device: the control\n"
    "panel starts in the background with the settings sheet open; its output goes to\n"
    "run/control-panel.log. When the settings are open already they come to the front and\n"
    "no second sheet opens. Drive the sheet with 'zorvex-device ui ...' (tab N picks a page).\n";
// FindSheet compares window captions against this exact title.
constexpr char16_t kSheetTitle[] = u"Zorvex 1.0";
// Ten seconds, the same limit the timeout message names.
constexpr int kDeadlineMs = 10000;

// Returns the first visible window of class Dialog with the sheet's title, whatever process owns
// it.
bool FindSheet(ui::RunDirWindows& windows, ui::TopLevelEntry* found) {
  for (const auto& e : windows.List()) {
    if (e.cls == u"Dialog" && e.title == kSheetTitle && e.visible) {
      *found = e;
      return true;
    }
  }
  return false;
}

int RunSettings(const cli::Args& args) {
  if (cli::WantsHelp(args)) {
    std::cout << kHelp;
    return cli::kExitOk;
  }
  if (!args.empty()) {
    return cli::Fail(kTool, "settings: unexpected '" + args[0] + "'", cli::kExitUsage);
  }
  std::string error;
  auto device = platform::OpenDeviceFromEnvironment(&error);
  if (!device) return cli::Fail(kTool, error);
  // The applet is checked under the device's file-system root before anything is spawned.
  if (!fs::exists(device->FsRoot() / "Windows" / "Zorvex.cpl")) {
    return cli::Fail(kTool,
                     "settings: Zorvex is not installed on the device (no "
                     "\\Windows\\Zorvex.cpl; run 'zorvex-device install')");
  }
  std::error_code ec;
  // The error_code overload does not throw; ec is not checked afterwards.
  fs::create_directories(device->RunDir(), ec);
  // An empty result means the program was not found, with the reason in error.
  auto program = SiblingProgram("zorvex-control-panel", &error);
  if (program.empty()) return cli::Fail(kTool, "settings: " + error);
  // The child gets the device root through ZORVEX_DEVICE and writes its output to
  // run/control-panel.log.
  auto child = platform::SpawnHostProgram(program, {"--open", "Zorvex.cpl"},
                                          {"ZORVEX_DEVICE=" + device->Root().string()},
                                          device->RunDir() / "control-panel.log", &error);
  if (!child) return cli::Fail(kTool, "settings: " + error);
  ui::RunDirWindows windows(device->RunDir());
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeadlineMs);
  ui::TopLevelEntry sheet;
  // Polls every 20 ms until the sheet appears, the child exits, or the deadline passes.
  while (std::chrono::steady_clock::now() < deadline) {
    // The exit code is read before the window list, so once an exit is seen, the window list read
    // after it shows the state after that exit.
    auto code = child->ExitCode();
    bool open = FindSheet(windows, &sheet);
    // A sheet owned by the spawned child means this call opened it.
    if (open && sheet.pid == child->Id()) {
      std::cout << "settings: open (pid " << sheet.pid << ")\n";
      return cli::kExitOk;
    }
    // Once the child has exited, success requires exit 0 and a sheet visible in some process. Any
    // other exit, or exit 0 with no sheet, is reported as a failure.
    if (code) {
      // The control panel found the sheet open elsewhere and brought it forward.
      if (*code == 0 && open) {
        std::cout << "settings: already open (pid " << sheet.pid << "), brought to the front\n";
        return cli::kExitOk;
      }
      return cli::Fail(kTool, "settings: the control panel ended (exit " + std::to_string(*code) +
                                  "); see run/control-panel.log");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return cli::Fail(kTool,
                   "settings: the sheet did not open within 10 s; see "
                   "run/control-panel.log");
}

// Registers the verb with Verbs() during static initialization.
cli::VerbRegistrar registrar(Verbs(),
                             {"settings", "open the Zorvex settings on the device", RunSettings});

}  // namespace
}  // namespace zorvex::device_tool
