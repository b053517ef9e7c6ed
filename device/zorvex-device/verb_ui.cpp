// zorvex-device ui: show the device's open dialogs and act on the foreground one as a person
// would. Each program that shows windows answers on its request socket in the device's run/.
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "device/zorvex-device/verbs.h"
#include "platform/device.h"
#include "platform/ui/run_dir_windows.h"
#include "platform/ui/ui_protocol.h"

namespace zorvex::device_tool {
namespace {

namespace ui = platform::ui;

constexpr const char* kUiHelp =
    "usage: zorvex-device ui dump\n"
    "       zorvex-device ui click ID\n"
    "       zorvex-device ui dropdown ID\n"
    "       zorvex-device ui select ID INDEX\n"
    "       zorvex-device ui type ID TEXT\n"
    "       zorvex-device ui spin ID STEP\n"
    "       zorvex-device ui menu left|right|COMMAND\n"
    "       zorvex-device ui key KEY\n"
    "       zorvex-device ui close\n"
    "       zorvex-device ui tab INDEX | row ID INDEX | open ID INDEX | column ID INDEX\n"
    "       zorvex-device ui bar COMMAND | scroll h|v CODE\n\n"
    "  dump      every program's open windows as a text tree (masked fields as bullets); the\n"
    "            device's foreground window is marked [foreground]\n"
    "  click     taps control ID of the foreground dialog (1 also taps a Done button)\n"
    "  dropdown  opens drop-down ID as a tap on its arrow does (the dialog fills the list)\n"
    "  select    chooses item INDEX (from 0) of list or combo box ID; a closed drop-down is\n"
    "            opened first, as a person would\n"
    "  type      replaces the text of edit field ID (or a combo box's field) with TEXT\n"
    "  spin      steps spinner ID by STEP (negative: backwards)\n"
    "  menu      presses a soft key, or chooses a command of the menu bar\n"
    "  key       presses keys of a keypad: a dial string (digits, * # + , W) typed key by\n"
    "            key, or one of left, right (the soft keys), up, down, enter, back, escape\n"
    "  close     closes the foreground dialog (as its close button)\n"
    "  tab       picks tab INDEX (from 0) of the foreground property sheet\n"
    "  row       selects row INDEX of list view ID; open double-taps it\n"
    "  column    taps the header of column INDEX of list view ID\n"
    "  bar       chooses COMMAND of the foreground window's command bar\n"
    "  scroll    moves a scroll bar (CODE 0 line back, 1 line on, 2/3 page, 8 end)\n\n"
    "The foreground dialog is the one that came to the front last on the device.\n";

// What an action takes after its name: a control id, a number, free text, a menu command.
enum class Arg { kControl, kIndex, kStep, kText, kCommand, kKey };

struct Action {
  const char* name;
  std::vector<Arg> args;
};
const std::vector<Action>& Actions() {
  static const std::vector<Action> actions{{"click", {Arg::kControl}},
                                           {"dropdown", {Arg::kControl}},
                                           {"select", {Arg::kControl, Arg::kIndex}},
                                           {"type", {Arg::kControl, Arg::kText}},
                                           {"spin", {Arg::kControl, Arg::kStep}},
                                           {"menu", {Arg::kCommand}},
                                           {"key", {Arg::kKey}},
                                           {"close", {}},
                                           {"tab", {Arg::kIndex}},
                                           {"row", {Arg::kControl, Arg::kIndex}},
                                           {"open", {Arg::kControl, Arg::kIndex}},
                                           {"column", {Arg::kControl, Arg::kIndex}},
                                           {"bar", {Arg::kIndex}},
                                           {"scroll", {Arg::kText, Arg::kIndex}}};
  return actions;
}

bool IsInteger(const std::string& s, bool signedOk) {
  size_t start = signedOk && !s.empty() && s[0] == '-' ? 1 : 0;
  return s.size() > start && s.size() - start <= 9 &&
         s.find_first_not_of("0123456789", start) == std::string::npos;
}

// The usage error for an argument that cannot be what the action takes, or "".
std::string CheckArg(Arg kind, const std::string& value) {
  switch (kind) {
    case Arg::kControl:
      return IsInteger(value, false) ? "" : "'" + value + "' is not a control id";
    case Arg::kIndex:
      return IsInteger(value, false) ? "" : "'" + value + "' is not an item index";
    case Arg::kStep:
      return IsInteger(value, true) ? "" : "'" + value + "' is not a step";
    case Arg::kCommand:
      return value == "left" || value == "right" || IsInteger(value, false)
                 ? ""
                 : "'" + value + "' is neither left, right nor a command number";
    case Arg::kText:
    case Arg::kKey:
      return value.empty() ? "an empty argument" : "";
  }
  return "";
}

int Dump(ui::RunDirWindows& windows) {
  std::map<int, size_t> processes;  // pid -> windows listed
  for (const auto& e : windows.List()) ++processes[e.pid];
  // Each process knows only its own windows; the device's foreground is the one in front last.
  ui::TopLevelEntry front;
  std::string foreground = ui::DeviceForeground(windows, &front) ? std::to_string(front.hwnd) : "0";
  int status = cli::kExitOk;
  for (const auto& [pid, count] : processes) {
    ui::UiReply reply =
        ui::UiRequest(ui::UiSocketPath(windows.runDir(), pid), {"dump", foreground});
    if (!reply.ok) {
      status = cli::Fail(kTool, "process " + std::to_string(pid) + ": " + reply.error);
      continue;
    }
    std::cout << "process " << pid << "\n" << reply.payload;
  }
  return status;
}

int RunUi(const cli::Args& args) {
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    std::cout << kUiHelp;
    return cli::kExitOk;
  }
  if (args.empty())
    return cli::Fail(kTool,
                     "ui: expected dump, click, select, type, spin, "
                     "menu or close (see ui --help)",
                     cli::kExitUsage);
  const std::string& verb = args[0];
  const Action* action = nullptr;
  for (const Action& a : Actions()) {
    if (verb == a.name) action = &a;
  }
  if (verb != "dump" && !action) {
    return cli::Fail(kTool, "ui: unknown action '" + verb + "' (see ui --help)", cli::kExitUsage);
  }
  size_t wanted = action ? action->args.size() : 0;
  if (args.size() - 1 != wanted) {
    return cli::Fail(
        kTool,
        "ui " + verb + ": expected " + std::to_string(wanted) + " argument(s) (see ui --help)",
        cli::kExitUsage);
  }
  for (size_t i = 0; i < wanted; ++i) {
    if (std::string why = CheckArg(action->args[i], args[i + 1]); !why.empty()) {
      return cli::Fail(kTool, "ui " + verb + ": " + why + " (see ui --help)", cli::kExitUsage);
    }
  }
  std::string error;
  auto device = platform::OpenDeviceFromEnvironment(&error);
  if (!device) return cli::Fail(kTool, error);
  ui::RunDirWindows windows(device->RunDir());
  if (verb == "dump") return Dump(windows);

  ui::TopLevelEntry front;
  if (!ui::DeviceForeground(windows, &front)) {
    return cli::Fail(kTool, "ui " + verb + ": no dialog is open on the device");
  }
  std::vector<std::string> request{verb, std::to_string(front.hwnd)};
  request.insert(request.end(), args.begin() + 1, args.end());
  ui::UiReply reply = ui::UiRequest(ui::UiSocketPath(device->RunDir(), front.pid), request);
  if (!reply.ok) {
    // The process names the request in its answer: "click: ..." is not said twice.
    std::string why = reply.error;
    if (why.rfind(verb + ": ", 0) == 0) why.erase(0, verb.size() + 2);
    return cli::Fail(kTool, "ui " + verb + ": " + why);
  }
  std::cout << reply.payload;
  return cli::kExitOk;
}

cli::VerbRegistrar registrar(Verbs(),
                             {"ui", "show the device's open dialogs and act on them", RunUi});

}  // namespace
}  // namespace zorvex::device_tool
