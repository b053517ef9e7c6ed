// zorvex-device start | stop | status | phone ... | calllog list: run the device's programs in
// the background and drive its phone.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <thread>

#include "device/zorvex-device/device_programs.h"
#include "device/zorvex-device/sibling_program.h"
#include "device/zorvex-device/verbs.h"
#include "platform/base/device.h"
#include "platform/base/text.h"
#include "platform/calllog/sqlite_calllog.h"
#include "platform/phone/device_phone.h"
#include "platform/phone/phone_client.h"
#include "platform/phone/phone_protocol.h"
#include "platform/process/process.h"
#include "platform/services/device_services.h"
#include "ui/run_dir_windows.h"

namespace zorvex::device_tool {
namespace {

namespace fs = std::filesystem;
using platform::Device;

// Both deadlines feed WaitFor. The failure messages in Start and Stop say 10 s, so they have to
// change along with these values.
constexpr int kStartDeadlineMs = 10000;
constexpr int kStopDeadlineMs = 10000;

// Usage errors exit with cli::kExitUsage, while Failure keeps cli::Fail's default code for
// failures met at run time.
int Usage(const std::string& message) { return cli::Fail(kTool, message, cli::kExitUsage); }
int Failure(const std::string& message) { return cli::Fail(kTool, message); }

// Waits for cond with a deadline, checking every 20 ms.
template <typename Cond>
bool WaitFor(int deadlineMs, Cond cond) {
  // cond is checked before the clock, so a condition that already holds returns true at once, even
  // with a deadline of 0.
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMs);
  while (!cond()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The pid of the running program, or 0: a program is running exactly while it holds the lock
// on its pid file, so a stale file left by a crash reads as stopped.
int RunningPid(const Device& device, const DeviceProgram& program) {
  // A missing pid file means stopped. Otherwise a non-blocking shared lock tests whether the
  // program holds its exclusive lock.
  fs::path path = device.RunDir() / program.pidFile;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  int pid = 0;
  // Taking the shared lock succeeds only when nobody holds the exclusive one, so pid stays 0.
  // Closing fd below releases the lock taken.
  if (flock(fd, LOCK_SH | LOCK_NB) != 0) {
    char buf[32] = {};
    ssize_t n = ::pread(fd, buf, sizeof(buf) - 1, 0);
    if (n > 0) pid = std::atoi(buf);
    if (pid <= 0) pid = -1;  // locked, pid not written yet
  }
  ::close(fd);
  return pid;
}

std::optional<Device> NeedDevice(std::string* error) {
  return platform::OpenDeviceFromEnvironment(error);
}

// The programs of the device, in the order they start; every program a device may run when
// its phone cannot be read (so that stop still ends them all).
std::vector<DeviceProgram> Programs(const Device& device) {
  // nullptr means the read error is dropped: an unreadable phone falls back to the oFono set with
  // the private bus, listed as every program a device may run.
  auto phone = platform::ReadDevicePhone(device, nullptr);
  if (phone) return DevicePrograms(*phone);
  return DevicePrograms(
      {platform::PhoneKind::Ofono, std::string(platform::DevicePhone::kPrivateBus)});
}

// The order they stop in: the phone first, then the services host, then what the phone stood
// on (the oFono stack, the modem), the reverse of their start.
std::vector<DeviceProgram> StopOrder(const Device& device) {
  // The start order is walked backwards, and zorvex-phone is moved to the front. For example, a
  // start order A, B, zorvex-phone, C gives zorvex-phone, C, B, A.
  std::vector<DeviceProgram> programs = Programs(device), order;
  for (auto it = programs.rbegin(); it != programs.rend(); ++it) {
    if (it->binary == "zorvex-phone")
      order.insert(order.begin(), *it);
    else
      order.push_back(*it);
  }
  return order;
}

// Returns the last non-empty line of the program's log, or an empty string when the log is missing
// or empty. Start uses it to say why a child exited.
std::string LastLogLine(const Device& device, const DeviceProgram& program) {
  std::ifstream in(device.RunDir() / program.logFile);
  std::string line, last;
  while (std::getline(in, line)) {
    if (!line.empty()) last = line;
  }
  return last;
}

// --- start / stop / status ---------------------------------------------------------------

constexpr const char* kStartHelp =
    "usage: zorvex-device start [--connect-ms N] [--failure-percent P] [--network MCCMNC]\n\n"
    "Starts the device's programs in the background and waits until they answer: the phone\n"
    "(the simulated radio) and the services host, which runs the installed services (Zorvex's\n"
    "interception service once the package is installed). Their output goes to\n"
    "run/<program>.log. Programs already running are left alone.\n\n"
    "A device made with --phone ofono starts, before the phone, its AT modem (the simulated\n"
    "radio behind AT commands; the options below are then the modem's, --network defaulting\n"
    "to 26201) and its oFono stack: a private D-Bus bus and ofonod on it in run/ofono/, the\n"
    "modem powered, online and registered. With --ofono-bus system it starts neither and\n"
    "the phone uses the system's oFono.\n\n"
    "  --connect-ms N       time a call takes to connect (default 1500)\n"
    "  --failure-percent P  chance 0-100 that a call never connects (default 0)\n"
    "  --network MCCMNC     the operator the phone is on (default none)\n";

// Starts the programs one by one in start order. The first failure returns at once, and programs
// already started are left running.
int Start(const cli::Args& args) {
  if (cli::WantsHelp(args)) {
    std::cout << kStartHelp;
    return cli::kExitOk;
  }
  cli::Options opts(args);
  std::vector<std::string> phoneArgs;
  // Only these three options are forwarded. Each is passed as a name and value pair to
  // ProgramArguments, which decides which program gets them.
  for (const char* name : {"--connect-ms", "--failure-percent", "--network"}) {
    std::string v;
    if (opts.Take(name, &v)) {
      phoneArgs.push_back(name);
      phoneArgs.push_back(v);
    }
  }
  if (auto bad = opts.UnknownOption(); !bad.empty()) return Usage("start: " + bad);
  if (!opts.rest().empty()) return Usage("start: unexpected '" + opts.rest()[0] + "'");
  std::string error;
  auto device = NeedDevice(&error);
  if (!device) return Failure(error);
  auto devicePhone = platform::ReadDevicePhone(*device, &error);
  if (!devicePhone) return Failure(error);
  std::error_code ec;
  // Errors are ignored here; the run directory is the place the logs and pid files go.
  fs::create_directories(device->RunDir(), ec);

  for (const auto& program : DevicePrograms(*devicePhone)) {
    // A program that is already running is skipped, but the loop goes on to the programs after it.
    if (int pid = RunningPid(*device, program)) {
      std::cout << program.name << ": already running (pid " << pid << ")\n";
      continue;
    }
    fs::path path = SiblingProgram(program.binary, &error);
    if (path.empty()) return Failure(error);
    auto args = ProgramArguments(*device, *devicePhone, program, phoneArgs, &error);
    if (!args) return Failure(program.name + " not started: " + error);
    // ZORVEX_DEVICE is set to this device's root so the child opens the same device. Its output
    // goes to run/<logFile>.
    auto child =
        platform::SpawnHostProgram(path, *args, {"ZORVEX_DEVICE=" + device->Root().string()},
                                   device->RunDir() / program.logFile, &error);
    if (!child) return Failure(error);
    // A start running beside this one may win the pid file's lock: then its program is the
    // one that runs, and the pid reported is that one, not our child's that gave up.
    bool up = WaitFor(kStartDeadlineMs, [&] {
      // Stops waiting early when the child has exited and no process holds the lock, which is a
      // failed start. Otherwise it waits until the lock is held and the program answers.
      if (child->ExitCode() && RunningPid(*device, program) == 0) return true;
      return RunningPid(*device, program) > 0 && ProgramAnswers(*device, program);
    });
    // Read again after the wait, because the lock holder may be a rival start's program rather
    // than our child.
    int running = RunningPid(*device, program);
    // The child exited and nothing holds the lock, so the last log line is shown as the reason.
    if (auto code = child->ExitCode(); code && running <= 0) {
      return Failure(program.name + " did not start (exit " + std::to_string(*code) +
                     "): " + LastLogLine(*device, program));
    }
    if (!up)
      return Failure(program.name + " did not answer within 10 s; see run/" + program.logFile);
    // If the lock holder is not our child, the program counts as already running.
    std::cout << program.name
              << (running == child->Id() ? ": started (pid " : ": already running (pid ") << running
              << ")\n";
  }
  return cli::kExitOk;
}

// Whether the process has ended: gone, or a zombie its parent has not reaped yet.
bool ProcessGone(int pid) {
  // ESRCH from signal 0 means no such process. Any other result, EPERM included, falls through to
  // /proc.
  if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The state follows the last ')' and a space, because the command name inside the parentheses
  // may itself contain ')'. For example, in "7 (a) b) Z 1" the state is 'Z'.
  auto paren = all.rfind(')');
  // When the line cannot be parsed, the process counts as gone only if its stat file could not be
  // opened.
  if (paren == std::string::npos || paren + 2 >= all.size()) return !stat.is_open();
  char state = all[paren + 2];
  return state == 'Z' || state == 'X';
}

// Whether the process runs on this device: the device its environment names (ZORVEX_DEVICE,
// else the default under XDG_DATA_HOME or HOME, as every program of the platform finds it) is
// this one. Guards against a window list left by a crash whose pid now belongs to another
// program.
bool RunsOnDevice(int pid, const Device& device) {
  std::string proc = "/proc/" + std::to_string(pid);
  std::ifstream in(proc + "/environ", std::ios::binary);
  std::map<std::string, std::string> env;
  std::string entry;
  // /proc/<pid>/environ holds NUL-separated NAME=VALUE entries. An entry without '=' is skipped.
  while (std::getline(in, entry, '\0')) {
    auto eq = entry.find('=');
    if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  fs::path root;
  if (!env["ZORVEX_DEVICE"].empty()) {
    root = fs::path(proc + "/cwd") / env["ZORVEX_DEVICE"];  // absolute values replace cwd
  } else if (env["XDG_DATA_HOME"].rfind('/', 0) == 0) {
    root = fs::path(env["XDG_DATA_HOME"]) / "zorvex" / "device";
  } else if (env["HOME"].rfind('/', 0) == 0) {
    root = fs::path(env["HOME"]) / ".local" / "share" / "zorvex" / "device";
  } else {
    // A process whose environment names no device is never treated as this device's.
    return false;
  }
  std::error_code ec;
  // With an error_code, a root that cannot be resolved, such as one that does not exist, compares
  // as not equivalent instead of throwing.
  return fs::equivalent(root, device.Root(), ec);
}

// "Dialgate.exe": the file name of the program a process runs.
std::string ProgramName(int pid) {
  // Falls back to "pid N" when the exe link cannot be read, for example when the process has
  // already gone.
  std::error_code ec;
  auto exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
  return ec ? "pid " + std::to_string(pid) : exe.filename().string();
}

// Signals the process (the whole process group when it leads one: a program's children, such
// as the call-time dialog the services host started, end with it) and waits until it has ended.
bool SignalAndWait(int pid, bool group) {
  // A negative pid in kill signals the whole group. ESRCH counts as success, since the process has
  // already gone and the wait then ends at once.
  bool leads = group && ::getpgid(pid) == pid;
  if (::kill(leads ? -pid : pid, SIGTERM) != 0 && errno != ESRCH) return false;
  return WaitFor(kStopDeadlineMs, [&] { return ProcessGone(pid); });
}

// Ends every other program that shows a window on the device (the phone application, the
// call-time dialog, the settings); returns false when one of them would not end.
bool StopWindowPrograms(const Device& device) {
  // The window lists registered in the run directory. List() is called again at the end to drop
  // the lists of programs that have ended.
  platform::ui::RunDirWindows windows(device.RunDir());
  std::set<int> pids;
  for (const auto& w : windows.List()) {
    // Skips this tool itself and any pid whose environment points to another device. The set keeps
    // a program that has several windows from being signalled twice.
    if (w.pid != ::getpid() && RunsOnDevice(w.pid, device)) pids.insert(w.pid);
  }
  bool ok = true;
  for (int pid : pids) {
    std::string name = ProgramName(pid);
    // group is false: only the process that shows the window is signalled, not its process group.
    if (SignalAndWait(pid, false)) {
      std::cout << name << " (pid " << pid << "): stopped\n";
      continue;
    }
    // A program that does not take SIGTERM (a modal loop that blocks it) is ended for good.
    ::kill(pid, SIGKILL);
    if (WaitFor(kStopDeadlineMs, [&] { return ProcessGone(pid); })) {
      std::cout << name << " (pid " << pid << "): killed (it ignored SIGTERM)\n";
    } else {
      // Failure only prints here; ok carries the result back to Stop.
      Failure(name + ": still running after SIGKILL (pid " + std::to_string(pid) + ")");
      ok = false;
    }
  }
  windows.List();  // withdraws the lists of the programs that ended without doing it
  return ok;
}

int Stop(const cli::Args& args) {
  if (cli::WantsHelp(args)) {
    std::cout << "usage: zorvex-device stop\n\n"
                 "Stops everything that runs on the device: every program that shows a window\n"
                 "(the phone application, the call-time dialog, the settings), then the phone and\n"
                 "the services host with the programs they started (SIGTERM), and waits until\n"
                 "they have ended. One line per program stopped.\n";
    return cli::kExitOk;
  }
  // stop takes no arguments, not even options.
  if (!args.empty()) return Usage("stop: unexpected '" + args[0] + "'");
  std::string error;
  auto device = NeedDevice(&error);
  if (!device) return Failure(error);
  // Window programs go first. If one will not end, only rc is set, and the device programs are
  // still stopped.
  int rc = StopWindowPrograms(*device) ? cli::kExitOk : cli::kExitFailure;
  // The phone before the services host: switching the phone off ends a call still on and logs
  // it, and the services then finish that call's clean-up (the card call's entry carries the
  // PIN) before they stop, instead of leaving it to the next start.
  for (const auto& program : StopOrder(*device)) {
    // 0 means not running; -1 means the pid file is locked but holds no readable pid, so there is
    // nothing to signal.
    int pid = RunningPid(*device, program);
    if (pid == 0) {
      std::cout << program.name << ": not running\n";
      continue;
    }
    if (pid < 0) {
      rc = Failure(program.name + ": cannot signal pid " + std::to_string(pid));
      continue;
    }
    // Waits both for the process to disappear and for its pid file lock to be released, so a
    // following start sees it as stopped.
    bool ended = SignalAndWait(pid, true) &&
                 WaitFor(kStopDeadlineMs, [&] { return RunningPid(*device, program) == 0; });
    if (!ended) {
      rc = Failure(program.name + ": still running 10 s after SIGTERM (pid " + std::to_string(pid) +
                   ")");
      continue;
    }
    std::cout << program.name << ": stopped\n";
  }
  // Programs of the device that ended with the services host leave their lists behind.
  platform::ui::RunDirWindows(device->RunDir()).List();
  // The phone's state (the number of the last call among it) lives only while the device runs.
  if (rc == cli::kExitOk && !platform::ClearDeviceVolatileState(*device, &error)) {
    rc = Failure("cannot clear the phone state: " + error);
  }
  return rc;
}

int Status(const cli::Args& args) {
  if (cli::WantsHelp(args)) {
    std::cout << "usage: zorvex-device status [--json]\n\nThe kind of the device (kind touch or "
                 "kind keypad); for a device whose phone is oFono the lines 'phone: ofono' and "
                 "'ofono bus: ADDRESS' (where other D-Bus clients reach its oFono); then one line "
                 "per device program: NAME running PID, or NAME stopped.\n";
    return cli::kExitOk;
  }
  // --json is the only option; any other word left over is a usage error.
  cli::Options opts(args);
  bool json = opts.TakeFlag("--json");
  if (!opts.rest().empty()) return Usage("status: unexpected '" + opts.rest()[0] + "'");
  std::string error;
  auto device = NeedDevice(&error);
  if (!device) return Failure(error);
  auto devicePhone = platform::ReadDevicePhone(*device, &error);
  if (!devicePhone) return Failure(error);
  std::string sep;
  std::string kind(platform::DeviceKindName(device->Kind()));
  bool ofono = devicePhone->kind == platform::PhoneKind::Ofono;
  std::string bus = ofono ? OfonoBusShown(*device, *devicePhone) : "";
  if (json) {
    // One JSON object: kind, the two oFono keys when they apply, then one key per program named
    // after it. sep becomes "," once kind has been written.
    std::cout << "{\"kind\":" << cli::JsonString(kind);
    if (ofono) {
      std::cout << ",\"phoneBackend\":\"ofono\",\"ofonoBus\":" << cli::JsonString(bus);
    }
    sep = ",";
  } else {
    std::cout << "kind " << kind << "\n";
    if (ofono) std::cout << "phone: ofono\nofono bus: " << bus << "\n";
  }
  for (const auto& program : DevicePrograms(*devicePhone)) {
    int pid = RunningPid(*device, program);
    if (json) {
      std::cout << sep << cli::JsonString(program.name)
                << ":{\"running\":" << (pid ? "true" : "false") << ",\"pid\":" << std::max(pid, 0)
                << "}";
      sep = ",";
    } else if (pid) {
      std::cout << program.name << " running " << pid << "\n";
    } else {
      std::cout << program.name << " stopped\n";
    }
  }
  if (json) std::cout << "}\n";
  return cli::kExitOk;
}

// --- phone ---------------------------------------------------------------------------------

constexpr const char* kPhoneHelp =
    "usage: zorvex-device phone COMMAND\n\n"
    "Drives the running phone of the device.\n\n"
    "  dial NUMBER        place a call; the part before the first ',' or 'W' is called, the\n"
    "                     rest is sent as tones once connected (',' pauses 2 s, 'W' waits)\n"
    "  end                press and release the End key (ends a call being set up)\n"
    "  hangup             end the call\n"
    "  continue           go on past a 'W' the call is waiting at\n"
    "  status [--json]    idle | calling NUMBER tones=N wait=W | talking NUMBER tones=N wait=W\n"
    "                     (NUMBER is the part before the first pause; W none|pause|continue)\n"
    "  wait STATE [NUMBER] [--timeout S]\n"
    "                     wait until the phone is idle, calling or talking (to NUMBER, the part\n"
    "                     before the first pause, when given) and print its status as 'status'\n"
    "                     does; fails when it is not so within S seconds (default 30)\n"
    "  network [MCCMNC|none]  set the operator the phone is on, or show it\n"
    "  config --connect-ms N --failure-percent P  how calls connect from now on\n\n"
    "On a device whose phone is oFono, network shows the operator the modem is registered\n"
    "with; setting it and config are the AT modem's (see 'zorvex-device modem --help').\n";

// Maps a phone call's return code to an exit code, adding the client's last error text on failure.
int PhoneResult(platform::PhoneClient& phone, int32_t rc, const std::string& what) {
  if (rc == platform::kPhoneOk) return cli::kExitOk;
  return Failure(what + ": " + phone.LastError());
}

// The JSON form always carries every field, network included, even when idle. The text form prints
// only "idle" for an idle phone and never shows the network.
int PrintStatus(const platform::PhoneStatus& s, bool json) {
  std::string state(platform::CallStateName(s.state));
  std::string wait(platform::ToneWaitName(s.waiting));
  std::string number = platform::Utf16ToUtf8(s.number);
  std::string network = platform::Utf16ToUtf8(s.network);
  if (json) {
    std::cout << "{\"state\":" << cli::JsonString(state)
              << ",\"number\":" << cli::JsonString(number) << ",\"tones\":" << s.tonesLeft
              << ",\"wait\":" << cli::JsonString(wait)
              << ",\"network\":" << cli::JsonString(network) << "}\n";
  } else if (s.state == platform::CallState::Idle) {
    std::cout << "idle\n";
  } else {
    std::cout << state << " " << number << " tones=" << s.tonesLeft << " wait=" << wait << "\n";
  }
  return cli::kExitOk;
}

constexpr int kDefaultWaitSeconds = 30;

// "--timeout S" of the wait commands, in milliseconds; nullopt after a usage error.
std::optional<int> TakeTimeout(cli::Options& opts, const std::string& what) {
  std::string value;
  if (!opts.Take("--timeout", &value)) return kDefaultWaitSeconds * 1000;
  auto seconds = cli::ParseUnsigned(value, 3600);
  if (!seconds || *seconds == 0) {
    // The usage message is printed here. Callers turn nullopt into cli::kExitUsage without
    // printing again.
    Usage(what + ": --timeout takes 1 to 3600 seconds, not '" + value + "'");
    return std::nullopt;
  }
  return static_cast<int>(*seconds) * 1000;
}

// phone wait STATE [NUMBER]: polls the phone, as a person glances at its screen.
int PhoneWait(platform::PhoneClient& phone, const std::string& state, const std::string& number,
              int timeoutMs) {
  // last keeps the most recent status, so a timeout message can say where the phone was. A failed
  // Status() leaves it empty.
  std::optional<platform::PhoneStatus> last;
  auto reached = [&] {
    last = phone.Status();
    // The state is matched by its name against the word the user gave, and the number by exact
    // text. An empty number matches any call.
    return last && platform::CallStateName(last->state) == state &&
           (number.empty() || platform::Utf16ToUtf8(last->number) == number);
  };
  if (WaitFor(timeoutMs, reached)) return PrintStatus(*last, false);
  // For example, a phone still calling 123 when waiting for talking gives "phone wait: the phone
  // is calling 123 after 30 s, not talking".
  std::string now = !last ? "the phone does not answer (" + phone.LastError() + ")"
                          : "the phone is " + std::string(platform::CallStateName(last->state));
  if (last && last->state != platform::CallState::Idle) {
    now += " " + platform::Utf16ToUtf8(last->number);
  }
  return Failure("phone wait: " + now + " after " + std::to_string(timeoutMs / 1000) + " s, not " +
                 state + (number.empty() ? "" : " " + number));
}

int Phone(const cli::Args& args) {
  if (args.empty()) return Usage("phone: which command? (see phone --help)");
  // WantsHelp looks at every argument, so help wins even after a command name.
  if (cli::WantsHelp(args)) {  // "phone network --help" too
    std::cout << kPhoneHelp;
    return cli::kExitOk;
  }
  const std::string& cmd = args[0];
  cli::Options opts(cli::Args(args.begin() + 1, args.end()));
  // --json is taken only for status. For any other command UnknownOption reports it.
  bool json = cmd == "status" && opts.TakeFlag("--json");
  uint32_t connectMs = 0, failure = 0;
  if (cmd == "config") {
    std::string a, b;
    if (!opts.Take("--connect-ms", &a) || !opts.Take("--failure-percent", &b)) {
      return Usage("phone config: wants --connect-ms N and --failure-percent P");
    }
    try {
      size_t pa, pb;
      // Throwing on trailing text or a value out of range funnels every bad value into the one
      // usage message in the catch.
      unsigned long ca = std::stoul(a, &pa), cb = std::stoul(b, &pb);
      if (pa != a.size() || pb != b.size() || ca > 600000 || cb > 100) throw std::out_of_range("");
      connectMs = static_cast<uint32_t>(ca);
      failure = static_cast<uint32_t>(cb);
    } catch (const std::exception&) {
      return Usage("phone config: --connect-ms 0-600000, --failure-percent 0-100");
    }
  }
  int timeoutMs = 0;
  if (cmd == "wait") {
    auto t = TakeTimeout(opts, "phone wait");
    if (!t) return cli::kExitUsage;
    timeoutMs = *t;
  }
  if (auto bad = opts.UnknownOption(); !bad.empty()) return Usage("phone " + cmd + ": " + bad);
  const cli::Args& rest = opts.rest();
  // Expected positional counts: dial 1, network 0 or 1, wait 1 or 2 (STATE and an optional
  // NUMBER), every other command 0.
  size_t want = (cmd == "dial") ? 1 : 0;
  if (cmd == "network") want = rest.size() <= 1 ? rest.size() : 1;
  if (cmd == "wait") {
    // wait with no arguments still expects one, so it fails the count check below.
    want = rest.size() == 2 ? 2 : 1;
    if (!rest.empty() && rest[0] != "idle" && rest[0] != "calling" && rest[0] != "talking") {
      return Usage("phone wait: expected idle, calling or talking, not '" + rest[0] + "'");
    }
  }
  if (rest.size() != want) {
    return Usage("phone " + cmd + ": wrong number of arguments (see phone --help)");
  }

  std::string error;
  auto device = NeedDevice(&error);
  if (!device) return Failure(error);
  platform::PhoneClient phone(*device);

  if (cmd == "dial") {
    return PhoneResult(phone, phone.MakeCall(platform::Utf8ToUtf16(rest[0])), "dial");
  }
  if (cmd == "end") {
    // Presses and then releases End, both silently. The release is sent only if the press
    // succeeded.
    int32_t rc = phone.KeyEvent(platform::kVkEnd, platform::kKeyEventSilent);
    if (rc == platform::kPhoneOk) {
      rc = phone.KeyEvent(platform::kVkEnd, platform::kKeyEventKeyUp | platform::kKeyEventSilent);
    }
    return PhoneResult(phone, rc, "end");
  }
  if (cmd == "wait") return PhoneWait(phone, rest[0], rest.size() > 1 ? rest[1] : "", timeoutMs);
  if (cmd == "hangup") return PhoneResult(phone, phone.HangUp(), "hangup");
  if (cmd == "continue") return PhoneResult(phone, phone.Continue(), "continue");
  if (cmd == "config") return PhoneResult(phone, phone.Configure(connectMs, failure), "config");
  // network without an argument reads the operator from the same status query that status uses.
  if (cmd == "status" || (cmd == "network" && rest.empty())) {
    auto status = phone.Status();
    if (!status) return Failure("status: " + phone.LastError());
    if (cmd == "status") return PrintStatus(*status, json);
    std::cout << (status->network.empty() ? "none" : platform::Utf16ToUtf8(status->network))
              << "\n";
    return cli::kExitOk;
  }
  if (cmd == "network") {
    // "none" sends an empty code, which clears the operator.
    std::u16string code = rest[0] == "none" ? u"" : platform::Utf8ToUtf16(rest[0]);
    if (!code.empty() && !platform::IsOperatorCode(code)) {
      return Usage("phone network: wants MCC+MNC (5 or 6 digits) or none");
    }
    return PhoneResult(phone, phone.SetNetworkOperator(code), "network");
  }
  // An unknown command gets here only after the device was opened, so a missing device is reported
  // before the unknown name.
  return Usage("phone: unknown command '" + cmd + "' (see phone --help)");
}

// --- calllog -------------------------------------------------------------------------------

std::string IsoTime(platform::FileTime ft) {
  // FileTime counts 100 ns ticks since 1601. kEpochDelta is the number of seconds from 1601 to
  // 1970, so ft = 116444736000000000 gives 1970-01-01T00:00:00Z.
  constexpr int64_t kEpochDelta = 11644473600LL;
  std::time_t seconds = static_cast<std::time_t>(ft / 10000000 - kEpochDelta);
  std::tm tm{};
  // Returns "?" when gmtime_r cannot represent the time.
  if (!gmtime_r(&seconds, &tm)) return "?";
  char buf[32];
  std::strftime(buf, sizeof(buf), "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

// Polls the call log until it holds exactly COUNT entries, which may be 0.
int CallLogWait(cli::Options& opts) {
  auto timeoutMs = TakeTimeout(opts, "calllog wait");
  if (!timeoutMs) return cli::kExitUsage;
  if (auto bad = opts.UnknownOption(); !bad.empty()) return Usage("calllog wait: " + bad);
  if (opts.rest().size() != 1) return Usage("calllog wait: expected COUNT (see calllog --help)");
  // COUNT is accepted up to 1000000000.
  auto count = cli::ParseUnsigned(opts.rest()[0], 1000000000);
  if (!count) return Usage("calllog wait: not a count: '" + opts.rest()[0] + "'");
  std::string error;
  auto device = NeedDevice(&error);
  if (!device) return Failure(error);
  platform::SqliteCallLog log(device->PimVolume());
  size_t held = 0;
  bool readable = true;
  bool reached = WaitFor(*timeoutMs, [&] {
    auto entries = log.List();
    readable = entries.has_value();
    held = readable ? entries->size() : 0;
    // The count must be exactly equal, so a log that grows past COUNT never counts as reached.
    return readable && held == *count;
  });
  if (reached) return cli::kExitOk;
  // Reports unreadable only when the last poll failed. An earlier failure followed by a good read
  // gives the count message instead.
  if (!readable) return Failure("cannot read the call log " + device->PimVolume().string());
  return Failure("calllog wait: the call log holds " + std::to_string(held) + " entries after " +
                 std::to_string(*timeoutMs / 1000) + " s, not " + std::to_string(*count));
}

int CallLog(const cli::Args& args) {
  if (args.empty()) return Usage("calllog: which command? (see calllog --help)");
  if (cli::WantsHelp(args)) {  // "calllog list --help" too
    std::cout << "usage: zorvex-device calllog list [--json]\n"
                 "       zorvex-device calllog wait COUNT [--timeout S]\n\n"
                 "list: the phone's call log, oldest first: TIME FLAGS NUMBER per line (UTC,\n"
                 "decimal flags, the number as dialed).\n"
                 "wait: waits until the call log holds COUNT entries (e.g. 0 once a clean-up\n"
                 "has removed them); fails when it does not within S seconds (default 30).\n";
    return cli::kExitOk;
  }
  cli::Options opts(cli::Args(args.begin() + 1, args.end()));
  // wait is dispatched before --json is taken, so "calllog wait --json" is reported as an unknown
  // option.
  if (args[0] == "wait") return CallLogWait(opts);
  bool json = opts.TakeFlag("--json");
  if (args[0] != "list") return Usage("calllog: unknown command '" + args[0] + "'");
  if (auto bad = opts.UnknownOption(); !bad.empty()) return Usage("calllog list: " + bad);
  if (!opts.rest().empty()) return Usage("calllog list: unexpected '" + opts.rest()[0] + "'");
  std::string error;
  auto device = NeedDevice(&error);
  if (!device) return Failure(error);
  platform::SqliteCallLog log(device->PimVolume());
  auto entries = log.List();
  if (!entries) return Failure("cannot read the call log " + device->PimVolume().string());
  if (json) std::cout << "[";
  std::string sep;
  for (const auto& e : *entries) {
    std::string number = platform::Utf16ToUtf8(e.number);
    if (json) {
      // The JSON form adds the entry id and the raw filetime beside its ISO time.
      std::cout << sep << "{\"id\":" << e.id << ",\"time\":" << cli::JsonString(IsoTime(e.time))
                << ",\"filetime\":" << e.time << ",\"flags\":" << e.flags
                << ",\"number\":" << cli::JsonString(number) << "}";
      sep = ",";
    } else {
      std::cout << IsoTime(e.time) << " " << e.flags << " " << number << "\n";
    }
  }
  if (json) std::cout << "]\n";
  return cli::kExitOk;
}

// Each VerbRegistrar adds its verb to Verbs() during static initialisation.
cli::VerbRegistrar start(Verbs(),
                         {"start", "start the phone and the services host in the background",
                          Start});
cli::VerbRegistrar stop(Verbs(), {"stop", "stop every program that runs on the device", Stop});
cli::VerbRegistrar status(Verbs(), {"status", "show which device programs run", Status});
cli::VerbRegistrar phone(Verbs(),
                         {"phone", "dial, end, hangup, continue, status, wait, network", Phone});
cli::VerbRegistrar calllog(Verbs(), {"calllog", "list the phone's call log, or wait for its count",
                                     CallLog});

}  // namespace
}  // namespace zorvex::device_tool
