// zorvex-device ui: show the device's open windows and act on them as a person would: on the
// one in front, or on any visible window named by its caption or process, which then comes to
// the front as under a tap. Each program that shows windows answers on its request socket in
// the device's run/, and answers an action only once its dialog has handled it and whatever
// the action opened is there, so a script needs no waits between its steps.
#include <algorithm>
#include <cctype>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "device/zorvex-device/verbs.h"
#include "platform/base/device.h"
#include "platform/base/text.h"
#include "ui/run_dir_windows.h"
#include "ui/ui_protocol.h"

namespace zorvex::device_tool {
namespace {

namespace ui = platform::ui;

// An action waits for the dialog to settle (the program's own limit is 30 s), a call placed
// from a dialog included.
constexpr int kActionTimeoutMs = 40000;

// What an action takes after its name: a control id, a number, free text, a menu command.
enum class Arg { kControl, kIndex, kStep, kText, kCommand, kKey, kBar };

struct Action {
  const char* name;
  std::vector<Arg> args;
  const char* usage;  // after "zorvex-device ui [--window CAPTION] [--pid PID] "
  const char* about;  // what it does, indented lines
};

const std::vector<Action>& Actions() {
  static const std::vector<Action> actions{
      {"dump",
       {},
       "dump [--all]",
       "the window in front as a person sees it: its shown\n"
       "controls, long lists cut to their first items and the\n"
       "chosen one, masked fields as bullets, item data as the\n"
       "program stored them. --all: every window of every\n"
       "program with everything in it (hidden pages, whole\n"
       "lists)"},
      {"windows",
       {},
       "windows",
       "every top-level window of the device, the one in front\n"
       "first: process, caption, and [foreground], [disabled]\n"
       "(waiting for a dialog of its own) or [hidden]"},
      {"front", {}, "front", "brings the window named by --window or --pid to the\nfront"},
      {"click", {Arg::kControl}, "click ID", "taps control ID (1 also taps a Done button)"},
      {"dropdown",
       {Arg::kControl},
       "dropdown ID",
       "opens drop-down ID as a tap on its arrow does (the\ndialog fills the list)"},
      {"select",
       {Arg::kControl, Arg::kIndex},
       "select ID INDEX",
       "chooses item INDEX (from 0) of list or combo box ID; a\n"
       "closed drop-down is opened first, as a person would"},
      {"type",
       {Arg::kControl, Arg::kText},
       "type ID TEXT",
       "replaces the text of edit field ID (or a combo box's\n"
       "field) with TEXT; '' clears it"},
      {"spin",
       {Arg::kControl, Arg::kStep},
       "spin ID STEP",
       "steps spinner ID by STEP (negative: backwards)"},
      {"menu",
       {Arg::kCommand},
       "menu left|right|COMMAND",
       "presses a soft key, or chooses a command of the menu\nbar"},
      {"key",
       {Arg::kKey},
       "key KEY",
       "presses keys of a keypad: a dial string (digits,\n"
       "* # + , W) typed key by key, or one of left, right (the\n"
       "soft keys), up, down, enter, back, escape"},
      {"close", {}, "close", "closes the window (as its close button)"},
      {"tab", {Arg::kIndex}, "tab INDEX", "picks tab INDEX (from 0) of a property sheet"},
      {"row", {Arg::kControl, Arg::kIndex}, "row ID INDEX", "selects row INDEX of list view ID"},
      {"open",
       {Arg::kControl, Arg::kIndex},
       "open ID INDEX",
       "double-taps row INDEX of list view ID"},
      {"column",
       {Arg::kControl, Arg::kIndex},
       "column ID INDEX",
       "taps the header of column INDEX of list view ID"},
      {"bar", {Arg::kIndex}, "bar COMMAND", "chooses COMMAND of the window's command bar"},
      {"scroll",
       {Arg::kBar, Arg::kIndex},
       "scroll h|v CODE",
       "moves a scroll bar (CODE 0 line back, 1 line on, 2/3\npage, 8 end)"},
  };
  return actions;
}

constexpr const char* kOptionsHelp =
    "  --window CAPTION  act on the visible window of that caption (exactly as 'ui windows'\n"
    "                    shows it) instead of the one in front; it comes to the front first,\n"
    "                    as under a tap\n"
    "  --pid PID         the same for the window of process PID that was in front last\n";

void PrintHelp() {
  std::cout << "usage: zorvex-device ui [--window CAPTION] [--pid PID] ACTION [ARGS...]\n\n"
               "Shows the device's open windows and acts on them as a person would. An action\n"
               "returns once the dialog has handled it and whatever it opened is on the screen,\n"
               "so the next command finds it (no waits needed in scripts).\n\n";
  for (const Action& a : Actions()) {
    std::string usage = a.usage;
    std::string pad(usage.size() < 24 ? 24 - usage.size() : 1, ' ');
    std::string text;
    for (char c : std::string(a.about))
      text += c == '\n' ? "\n" + std::string(26, ' ') : std::string(1, c);
    std::cout << "  " << usage << pad << text << "\n";
  }
  std::cout << "\nWithout --window or --pid an action goes to the window in front, the one that\n"
               "came to the front last on the device.\n"
            << kOptionsHelp << "'zorvex-device ui ACTION --help' describes one action.\n";
}

void PrintActionHelp(const Action& a) {
  std::string about = a.about;
  about[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(about[0])));
  std::cout << "usage: zorvex-device ui [--window CAPTION] [--pid PID] " << a.usage << "\n\n"
            << about << ".\n\n"
            << kOptionsHelp;
}

const Action* FindAction(const std::string& name) {
  for (const Action& a : Actions()) {
    if (name == a.name) return &a;
  }
  return nullptr;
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
    case Arg::kBar:
      return value == "h" || value == "v" ? "" : "'" + value + "' is neither h nor v";
    case Arg::kKey:
      return value.empty() ? "no key given" : "";
    case Arg::kText:
      return "";  // any text, the empty one clears the field
  }
  return "";
}

// Which window a command is for: the one in front, or one named by caption and/or process.
struct Address {
  std::optional<std::string> caption;
  std::optional<int> pid;
  bool named() const { return caption || pid; }
  std::string Describe() const {
    if (caption) return "\"" + *caption + "\"" + (pid ? " of process " + std::to_string(*pid) : "");
    return "of process " + std::to_string(pid.value_or(0));
  }
};

std::string Caption(const ui::TopLevelEntry& e) { return platform::Utf16ToUtf8(e.title); }

// The windows of the device, the one in front first.
std::vector<ui::TopLevelEntry> ByFront(ui::RunDirWindows& windows) {
  auto all = windows.List();
  std::stable_sort(all.begin(), all.end(),
                   [](const auto& a, const auto& b) { return a.frontSinceNs > b.frontSinceNs; });
  return all;
}

// The window a command goes to; false with the reason in *error.
bool FindTarget(ui::RunDirWindows& windows, const Address& address, ui::TopLevelEntry* target,
                std::string* error) {
  if (!address.named()) {
    if (ui::DeviceForeground(windows, target)) return true;
    *error = "no dialog is open on the device";
    return false;
  }
  std::vector<ui::TopLevelEntry> all = ByFront(windows);
  std::vector<ui::TopLevelEntry> matching;
  for (const auto& e : all) {
    if (!e.visible || (address.pid && e.pid != *address.pid) ||
        (address.caption && Caption(e) != *address.caption)) {
      continue;
    }
    matching.push_back(e);
  }
  if (matching.empty()) {
    *error = "no window " + address.Describe() + " is shown on the device (see ui windows)";
    return false;
  }
  for (const auto& e : matching) {
    if (e.enabled) {
      *target = e;
      return true;
    }
  }
  // Disabled: its program waits in a dialog of its own, which is where a tap would land.
  const ui::TopLevelEntry& behind = matching.front();
  for (const auto& e : all) {
    if (e.pid == behind.pid && e.visible && e.enabled) {
      *error = "window \"" + Caption(behind) + "\" waits for its dialog \"" + Caption(e) +
               "\" (ui --window '" + Caption(e) + "' ...)";
      return false;
    }
  }
  *error = "window \"" + Caption(behind) + "\" is disabled";
  return false;
}

int Request(const std::filesystem::path& runDir, int pid, const std::vector<std::string>& request,
            std::string* payload) {
  const std::string& verb = request[0];
  ui::UiReply reply = ui::UiRequest(ui::UiSocketPath(runDir, pid), request, kActionTimeoutMs);
  if (!reply.ok) {
    // The process names the request in its answer: "click: ..." is not said twice.
    std::string why = reply.error;
    if (why.rfind(verb + ": ", 0) == 0) why.erase(0, verb.size() + 2);
    return cli::Fail(kTool, "ui " + verb + ": " + why);
  }
  *payload = reply.payload;
  return cli::kExitOk;
}

int ListWindows(ui::RunDirWindows& windows) {
  ui::TopLevelEntry front;
  bool hasFront = ui::DeviceForeground(windows, &front);
  for (const auto& e : ByFront(windows)) {
    std::string flag = hasFront && e.hwnd == front.hwnd ? "foreground"
                       : !e.visible                     ? "hidden"
                       : !e.enabled                     ? "disabled"
                                                        : "";
    std::cout << e.pid << " \"" << Caption(e) << "\"" << (flag.empty() ? "" : " [" + flag + "]")
              << "\n";
  }
  return cli::kExitOk;
}

// Every program's windows, everything in them.
int DumpAll(ui::RunDirWindows& windows) {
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

// The window in front (or the one named) as a person sees it.
int DumpWindow(ui::RunDirWindows& windows, const Address& address) {
  ui::TopLevelEntry front, target;
  bool hasFront = ui::DeviceForeground(windows, &front);
  if (!address.named() && !hasFront) return cli::kExitOk;  // nothing on the screen
  std::string error;
  if (!FindTarget(windows, address, &target, &error)) return cli::Fail(kTool, "ui dump: " + error);
  std::string payload;
  std::vector<std::string> request{"view", std::to_string(target.hwnd),
                                   std::to_string(hasFront ? front.hwnd : 0)};
  if (int rc = Request(windows.runDir(), target.pid, request, &payload); rc != cli::kExitOk) {
    return rc;
  }
  std::cout << "process " << target.pid << "\n" << payload;
  return cli::kExitOk;
}

// Options come before the action; dump, windows and front also take them after it.
struct Parsed {
  Address address;
  bool all = false;
  bool help = false;
  std::string usageError;
};

// Takes the options at args[*at...]; stops at the first argument that is no option.
void TakeOptions(const cli::Args& args, size_t* at, Parsed* p) {
  while (*at < args.size() && p->usageError.empty()) {
    std::string arg = args[*at];
    std::string value;
    bool hasValue = false;
    if (auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg.resize(eq);
      hasValue = true;
    }
    if (arg == "--help" || arg == "-h") {
      p->help = true;
      ++*at;
      continue;
    }
    if (arg == "--all") {
      p->all = true;
      ++*at;
      continue;
    }
    if (arg != "--window" && arg != "--pid") {
      if (arg.rfind("--", 0) == 0) p->usageError = "unknown option '" + arg + "'";
      return;
    }
    if (!hasValue) {
      if (*at + 1 >= args.size()) {
        p->usageError = arg + " wants a value";
        return;
      }
      value = args[++*at];
    }
    ++*at;
    if (arg == "--window") {
      p->address.caption = value;
    } else if (!IsInteger(value, false) || std::stol(value) == 0) {
      p->usageError = "--pid wants a process id, not '" + value + "'";
    } else {
      p->address.pid = std::stoi(value);
    }
  }
}

int RunUi(const cli::Args& args) {
  auto usage = [](const std::string& why) {
    return cli::Fail(kTool, "ui" + why + " (see ui --help)", cli::kExitUsage);
  };
  Parsed parsed;
  size_t at = 0;
  TakeOptions(args, &at, &parsed);
  if (!parsed.usageError.empty()) return usage(": " + parsed.usageError);
  if (at == args.size()) {
    if (parsed.help) {
      PrintHelp();
      return cli::kExitOk;
    }
    return usage(": expected an action: dump, windows, click, type, select, menu, ...");
  }
  const std::string verb = args[at++];
  const Action* action = FindAction(verb);
  if (!action) return usage(": unknown action '" + verb + "'");
  cli::Args rest(args.begin() + static_cast<std::ptrdiff_t>(at), args.end());
  // "ui ACTION --help" asks about the action; a TEXT that reads --help is typed after an id.
  if (parsed.help || (!rest.empty() && (rest[0] == "--help" || rest[0] == "-h"))) {
    PrintActionHelp(*action);
    return cli::kExitOk;
  }
  if (action->args.empty() && !rest.empty()) {
    size_t next = 0;
    TakeOptions(rest, &next, &parsed);
    if (!parsed.usageError.empty()) return usage(" " + verb + ": " + parsed.usageError);
    if (parsed.help) {
      PrintActionHelp(*action);
      return cli::kExitOk;
    }
    rest.erase(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(next));
  }
  if (parsed.all && verb != "dump") return usage(" " + verb + ": --all is an option of dump");
  if (rest.size() != action->args.size()) {
    return usage(" " + verb + ": expected " + std::to_string(action->args.size()) + " argument(s)");
  }
  for (size_t i = 0; i < rest.size(); ++i) {
    if (std::string why = CheckArg(action->args[i], rest[i]); !why.empty()) {
      return usage(" " + verb + ": " + why);
    }
  }
  if (verb == "front" && !parsed.address.named()) {
    return usage(" front: name the window with --window CAPTION or --pid PID");
  }

  std::string error;
  auto device = platform::OpenDeviceFromEnvironment(&error);
  if (!device) return cli::Fail(kTool, error);
  ui::RunDirWindows windows(device->RunDir());
  if (verb == "windows") return ListWindows(windows);
  if (verb == "dump") {
    if (parsed.all && !parsed.address.named()) return DumpAll(windows);
    if (!parsed.all) return DumpWindow(windows, parsed.address);
  }

  ui::TopLevelEntry target;
  if (!FindTarget(windows, parsed.address, &target, &error)) {
    return cli::Fail(kTool, "ui " + verb + ": " + error);
  }
  std::string payload;
  if (verb == "dump") {  // --all of one named window
    int rc = Request(device->RunDir(), target.pid,
                     {"view", std::to_string(target.hwnd), "0", "all"}, &payload);
    if (rc == cli::kExitOk) std::cout << "process " << target.pid << "\n" << payload;
    return rc;
  }
  // A window named by the asker is tapped, so it comes to the front first.
  if (parsed.address.named()) {
    if (int rc =
            Request(device->RunDir(), target.pid, {"front", std::to_string(target.hwnd)}, &payload);
        rc != cli::kExitOk || verb == "front") {
      return rc;
    }
  }
  std::vector<std::string> request{verb, std::to_string(target.hwnd)};
  request.insert(request.end(), rest.begin(), rest.end());
  int rc = Request(device->RunDir(), target.pid, request, &payload);
  if (rc == cli::kExitOk) std::cout << payload;
  return rc;
}

cli::VerbRegistrar registrar(Verbs(),
                             {"ui", "show the device's windows and act on them as a person would",
                              RunUi});

}  // namespace
}  // namespace zorvex::device_tool
