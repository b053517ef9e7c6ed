// The settings' start-up: from `zorvex-device settings` until the first frame of the sheet with
// its General page (Qt, offscreen), as a ratio to a bare Qt program that shows a five-tab
// sheet with the same controls and no data (bare_qt_sheet).
//
// The device is a temporary one with Zorvex installed from the package and one profile, so
// that the General page reads the tables and the profile store before its first frame. The
// device tool starts the control panel, which opens the applet; the control panel says "shown"
// in its log once the sheet is drawn (ZORVEX_CONTROL_PANEL_SAY_SHOWN), and the clock, started
// at the device tool's spawn, stops there. Untimed after each start: the sheet is closed (the
// control panel ends on SIGTERM as when its window is closed) before the next one opens.
//
// Before any timing the sheet is opened headless and its General page is checked: the five
// tabs, the installed take-over setting and the profile from the store.
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/figure.h"
#include "bench/support/timed_start.h"
#include "platform/process/process.h"

namespace zorvex {
namespace {

namespace fs = std::filesystem;

constexpr int kRounds = 15;
const fs::path kBin = fs::path(ZORVEX_BUILD_DIR) / "bin";
const fs::path kPackage = fs::path(ZORVEX_BUILD_DIR) / "package";
constexpr const char* kBench = "settings_startup_bench";

bool Fail(const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", kBench, what.c_str());
  return false;
}

// A device in a fresh temporary directory, removed at the end.
struct TempDevice {
  fs::path dir, root;
  TempDevice() {
    char name[] = "/tmp/zorvex-settings-bench-XXXXXX";
    if (mkdtemp(name)) dir = name;
    root = dir / "device";
  }
  ~TempDevice() {
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
  }
  TempDevice(const TempDevice&) = delete;
  TempDevice& operator=(const TempDevice&) = delete;

  // The control panel's log, where it says "shown".
  fs::path ControlPanelLog() const { return root / "run" / "control-panel.log"; }
  std::vector<std::string> Environment(std::vector<std::string> entries) const {
    entries.push_back("ZORVEX_DEVICE=" + root.string());
    return bench::StartEnvironment(entries);
  }
};

// Runs a tool of the build on the device, headless, to its end; its output, or nothing when
// it failed. The output goes beside the device root: create refuses a directory that holds
// anything.
std::optional<std::string> Tool(const TempDevice& device, const std::string& tool,
                                const std::vector<std::string>& args) {
  std::string error;
  const fs::path log = device.dir / "tool.log";
  std::error_code ec;
  fs::remove(log, ec);
  auto child = platform::SpawnHostProgram(kBin / tool, args,
                                          device.Environment({"ZORVEX_UI=headless"}), log, &error);
  if (!child) {
    Fail(error);
    return std::nullopt;
  }
  bool ok = child->Wait(60000) == platform::WaitResult::Exited && child->ExitCode() == 0;
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  if (!ok) {
    Fail(tool + " " + (args.empty() ? "" : args[0]) + " failed:\n" + text.str());
    return std::nullopt;
  }
  return text.str();
}

// The control panel that `zorvex-device settings` said it started ("settings: open (pid N)").
std::optional<pid_t> ControlPanelOf(const std::string& output) {
  const std::string tag = "settings: open (pid ";
  size_t at = output.find(tag);
  if (at == std::string::npos) return std::nullopt;
  return static_cast<pid_t>(std::atoi(output.c_str() + at + tag.size()));
}

// Closes the sheet as its close button does (the control panel ends on SIGTERM), and waits
// until the control panel has ended, so that the next start opens a sheet of its own.
bool CloseSettings(pid_t controlPanel) {
  int fd = static_cast<int>(syscall(SYS_pidfd_open, controlPanel, 0));
  if (fd < 0) return true;  // ended already
  bool ended = false;
  if (kill(controlPanel, SIGTERM) == 0) {
    pollfd p{fd, POLLIN, 0};
    ended = poll(&p, 1, 20000) == 1;
  } else {
    ended = errno == ESRCH;
  }
  close(fd);
  return ended || Fail("the control panel did not end");
}

// Opens the settings headless and checks the sheet's General page: the five tabs, the
// take-over setting as installed, and the profile from the store listed and selected.
bool SettingsShowTheGeneralPage(const TempDevice& device) {
  auto opened = Tool(device, "zorvex-device", {"settings"});
  if (!opened) return false;
  auto controlPanel = ControlPanelOf(*opened);
  if (!controlPanel) return Fail("zorvex-device settings said: " + *opened);
  auto dump = Tool(device, "zorvex-device", {"ui", "dump"});
  bool closed = CloseSettings(*controlPanel);
  if (!dump || !closed) return false;
  for (const char* expected :
       {"Dialog \"Zorvex 1.0\"", "tab[0]* \"General\"", "tab[1] \"Card settings\"",
        "tab[4] \"About\"", "Dialog #0 \"General\"", "Button #1002 \"Disable\" auto radio, checked",
        "ComboBox #1004 \"Travel card\"", "[0]* \"Travel card\""}) {
    if (dump->find(expected) == std::string::npos) {
      return Fail(std::string("the settings' General page lacks ") + expected + ":\n" + *dump);
    }
  }
  return true;
}

// One timed start of the settings under Qt: milliseconds to the sheet's first frame.
std::optional<double> StartSettings(const TempDevice& device) {
  auto shown = bench::TimeToShown((kBin / "zorvex-device").string(), {"settings"},
                                  device.Environment({"QT_QPA_PLATFORM=offscreen", "ZORVEX_UI=qt",
                                                      "ZORVEX_CONTROL_PANEL_SAY_SHOWN=1"}),
                                  device.ControlPanelLog());
  if (!shown) return std::nullopt;
  auto controlPanel = ControlPanelOf(shown->output);
  if (!controlPanel || !CloseSettings(*controlPanel)) return std::nullopt;
  return shown->ms;
}

std::optional<double> StartBareSheet() {
  auto shown =
      bench::TimeToShown(BARE_QT_SHEET, {}, bench::StartEnvironment({"QT_QPA_PLATFORM=offscreen"}));
  if (!shown) return std::nullopt;
  return shown->ms;
}

bool Run() {
  TempDevice device;
  if (device.dir.empty()) return Fail("cannot make a temporary directory");
  if (!Tool(device, "zorvex-device", {"create"}) ||
      !Tool(device, "zorvex-device", {"install", kPackage.string()}) ||
      !Tool(device, "zorvex-data",
            {"profiles", "add", "--name", "Travel card", "--account", "5550001", "--provider", "1",
             "--home-country", "826", "--pin", "8642"})) {
    return false;
  }
  if (!SettingsShowTheGeneralPage(device)) return false;

  std::vector<bench::StartSide> sides = {
      {"bare Qt sheet", StartBareSheet, {}},
      {"zorvex-device settings", [&] { return StartSettings(device); }, {}}};
  std::vector<std::vector<double>> ratios;
  if (!bench::RunRounds(kBench, sides, kRounds, &ratios)) return false;
  bench::Figure("settings sheet (General page) start to first frame", "bare Qt five-tab sheet",
                bench::Median(ratios[1]), "x", "<=1.5", bench::Spread(ratios[1]));
  return true;
}

}  // namespace
}  // namespace zorvex

int main(int argc, char** argv) {
  if (argc > 1) {
    bool help = std::string(argv[1]) == "--help";
    std::fprintf(help ? stdout : stderr,
                 "usage: settings_startup_bench\n\nTimes `zorvex-device settings` to the first "
                 "frame of the settings sheet with its\nGeneral page (Qt offscreen, a temporary "
                 "device with Zorvex installed and one profile)\nagainst a bare Qt five-tab "
                 "sheet, in interleaved rounds, and prints its FIGURE line.\n");
    return help ? 0 : 2;
  }
  return zorvex::Run() ? 0 : 1;
}
