#include "dialgate/program_main.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "dialgate/dialgate.h"
#include "platform/base/text.h"
#include "platform/device_env.h"
#include "ui/process_ui.h"

namespace zorvex::dialgate {

namespace {

using namespace platform::ui;

void PrintUsage(const char* program) {
  std::cout << "Usage: " << program << " NUMBER\n"
            << "       " << program << " --help\n\n"
            << "The call-time dialog of the calling-card dialer. NUMBER is the dialed number,\n"
            << "the whole command line; \"(\", \")\" and \"-\" are removed from it.\n\n"
            << "Environment:\n"
            << "  ZORVEX_DEVICE      the device to run on\n"
            << "  ZORVEX_UI          qt or headless\n"
            << "  ZORVEX_UI_SCREEN   240x320 or 480x640\n"
            << "  ZORVEX_DIALGATE_EXIT_ON_SHOW   when set: print \"shown\" once the dialog is\n"
            << "                     first on screen, then end it as Cancel (for timing)\n";
}

// For start-up timing: once the dialog is on screen, say so and end it without a call.
void ExitOnFirstShow(WindowManager& wm) {
  wm.SetIdleHandler([&wm] {
    Hwnd dialog = wm.GetForegroundWindow();
    if (dialog == kNoWindow || !wm.IsWindowVisible(dialog)) return false;
    wm.renderer().Wait(0);  // lets the renderer draw what the model shows
    std::cout << "shown" << std::endl;
    wm.SendMessage(dialog, WM_COMMAND, MakeWParam(IDCANCEL, 0), 0);
    return true;
  });
}

}  // namespace

int DialgateMain(int argc, char** argv, Build build, const char* programName) {
  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--help") {
      PrintUsage(programName);
      return 0;
    }
    // A dialed number never starts with "--".
    if (arg.starts_with("--")) {
      std::cerr << programName << ": unknown option '" << arg << "' (see --help)\n";
      return 2;
    }
    // The service passes one argument; a number typed in a shell may arrive in pieces.
    if (i > 1) commandLine += ' ';
    commandLine += arg;
  }

  std::string error;
  // Only what the dialog uses: it subscribes to no state, writes no call log and starts no
  // program, so neither the broker's connections and threads nor the others are opened.
  auto device = platform::DeviceEnv::Open(
      &error, platform::EnvServices{.broker = false, .callLog = false, .processes = false});
  if (!device) {
    std::cerr << programName << ": " << error << "\n";
    return 1;
  }
  const platform::Env& env = device->env();
  auto ui = ProcessUi::Open(*env.clock, &device->device(), &error);
  if (!ui) {
    std::cerr << programName << ": " << error << "\n";
    return 1;
  }
  if (const char* v = std::getenv("ZORVEX_DIALGATE_EXIT_ON_SHOW"); v && *v) {
    ExitOnFirstShow(ui->wm());
  }
  RunDialgate(env, ui->wm(), build, platform::Utf8ToUtf16(commandLine));
  return 0;
}

}  // namespace zorvex::dialgate
