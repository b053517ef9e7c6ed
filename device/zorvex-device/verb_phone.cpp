// zorvex-device start | stop | status | phone ... | calllog list: run the device's programs in
// the background and drive its phone.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <thread>

#include "device/zorvex-device/verbs.h"
#include "platform/calllog_sqlite.h"
#include "platform/device.h"
#include "platform/phone_client.h"
#include "platform/phone_protocol.h"
#include "platform/process.h"
#include "platform/text.h"

namespace zorvex::device_tool {
namespace {

namespace fs = std::filesystem;
using platform::Device;

// The programs that make up a running device, in the order they start.
struct DeviceProgram {
  std::string name;     // as shown: "phone"
  std::string binary;   // next to zorvex-device in bin/
  std::string pidFile;  // in run/, locked by the running program
  std::string logFile;  // in run/, its stdout and stderr
};

const std::vector<DeviceProgram>& Programs() {
  static const std::vector<DeviceProgram> programs{
      {"phone", "zorvex-phone", "phone.pid", "phone.log"},
      {"services", "zorvex-services", "services.pid", "services.log"},
  };
  return programs;
}

constexpr int kStartDeadlineMs = 10000;
constexpr int kStopDeadlineMs = 10000;

int Usage(const std::string& message) { return cli::Fail(kTool, message, cli::kExitUsage); }
int Failure(const std::string& message) { return cli::Fail(kTool, message); }

// Waits for cond with a deadline, checking every 20 ms.
template <typename Cond>
bool WaitFor(int deadlineMs, Cond cond) {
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
  fs::path path = device.RunDir() / program.pidFile;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  int pid = 0;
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

fs::path ProgramPath(const DeviceProgram& program) {
  std::error_code ec;
  auto exe = fs::read_symlink("/proc/self/exe", ec);
  return exe.parent_path() / program.binary;
}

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
    "Starts the device's programs (the phone) in the background and waits until they answer.\n"
    "Their output goes to run/<program>.log. Programs already running are left alone.\n\n"
    "  --connect-ms N       time a call takes to connect (default 1500)\n"
    "  --failure-percent P  chance 0-100 that a call never connects (default 0)\n"
    "  --network MCCMNC     the operator the phone is on (default none)\n";

int Start(const cli::Args& args) {
  if (cli::WantsHelp(args)) {
    std::cout << kStartHelp;
    return cli::kExitOk;
  }
  cli::Options opts(args);
  std::vector<std::string> phoneArgs;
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
  std::error_code ec;
  fs::create_directories(device->RunDir(), ec);

  for (const auto& program : Programs()) {
    if (int pid = RunningPid(*device, program)) {
      std::cout << program.name << ": already running (pid " << pid << ")\n";
      continue;
    }
    auto child = platform::SpawnHostProgram(
        ProgramPath(program), program.name == "phone" ? phoneArgs : std::vector<std::string>{},
        {"ZORVEX_DEVICE=" + device->Root().string()}, device->RunDir() / program.logFile, &error);
    if (!child) return Failure(error);
    // A start running beside this one may win the pid file's lock: then its program is the
    // one that runs, and the pid reported is that one, not our child's that gave up.
    bool up = WaitFor(kStartDeadlineMs, [&] {
      if (child->ExitCode() && RunningPid(*device, program) == 0) return true;
      return RunningPid(*device, program) > 0 &&
             platform::PhoneClient(*device).Status().has_value();
    });
    int running = RunningPid(*device, program);
    if (auto code = child->ExitCode(); code && running <= 0) {
      return Failure(program.name + " did not start (exit " + std::to_string(*code) +
                     "): " + LastLogLine(*device, program));
    }
    if (!up)
      return Failure(program.name + " did not answer within 10 s; see run/" + program.logFile);
    std::cout << program.name
              << (running == child->Id() ? ": started (pid " : ": already running (pid ") << running
              << ")\n";
  }
  return cli::kExitOk;
}

int Stop(const cli::Args& args) {
  if (cli::WantsHelp(args)) {
    std::cout << "usage: zorvex-device stop\n\nStops the device's programs (SIGTERM) and waits "
                 "until they have ended.\n";
    return cli::kExitOk;
  }
  if (!args.empty()) return Usage("stop: unexpected '" + args[0] + "'");
  std::string error;
  auto device = NeedDevice(&error);
  if (!device) return Failure(error);
  int rc = cli::kExitOk;
  for (auto it = Programs().rbegin(); it != Programs().rend(); ++it) {
    int pid = RunningPid(*device, *it);
    if (pid == 0) {
      std::cout << it->name << ": not running\n";
      continue;
    }
    if (pid < 0 || ::kill(pid, SIGTERM) != 0) {
      rc = Failure(it->name + ": cannot signal pid " + std::to_string(pid));
      continue;
    }
    if (!WaitFor(kStopDeadlineMs, [&] { return RunningPid(*device, *it) == 0; })) {
      rc = Failure(it->name + ": still running 10 s after SIGTERM (pid " + std::to_string(pid) +
                   ")");
      continue;
    }
    std::cout << it->name << ": stopped\n";
  }
  return rc;
}

int Status(const cli::Args& args) {
  if (cli::WantsHelp(args)) {
    std::cout << "usage: zorvex-device status [--json]\n\nThe kind of the device (kind touch or "
                 "kind keypad), then one line per device program: NAME running PID, or NAME "
                 "stopped.\n";
    return cli::kExitOk;
  }
  cli::Options opts(args);
  bool json = opts.TakeFlag("--json");
  if (!opts.rest().empty()) return Usage("status: unexpected '" + opts.rest()[0] + "'");
  std::string error;
  auto device = NeedDevice(&error);
  if (!device) return Failure(error);
  std::string sep;
  std::string kind(platform::DeviceKindName(device->Kind()));
  if (json) {
    std::cout << "{\"kind\":" << cli::JsonString(kind);
    sep = ",";
  } else {
    std::cout << "kind " << kind << "\n";
  }
  for (const auto& program : Programs()) {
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
    "  network [MCCMNC|none]  set the operator the phone is on, or show it\n"
    "  config --connect-ms N --failure-percent P  how calls connect from now on\n";

int PhoneResult(platform::PhoneClient& phone, int32_t rc, const std::string& what) {
  if (rc == platform::kPhoneOk) return cli::kExitOk;
  return Failure(what + ": " + phone.LastError());
}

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

int Phone(const cli::Args& args) {
  if (args.empty()) return Usage("phone: which command? (see phone --help)");
  if (args[0] == "--help" || args[0] == "-h") {
    std::cout << kPhoneHelp;
    return cli::kExitOk;
  }
  const std::string& cmd = args[0];
  cli::Options opts(cli::Args(args.begin() + 1, args.end()));
  bool json = cmd == "status" && opts.TakeFlag("--json");
  uint32_t connectMs = 0, failure = 0;
  if (cmd == "config") {
    std::string a, b;
    if (!opts.Take("--connect-ms", &a) || !opts.Take("--failure-percent", &b)) {
      return Usage("phone config: wants --connect-ms N and --failure-percent P");
    }
    try {
      size_t pa, pb;
      unsigned long ca = std::stoul(a, &pa), cb = std::stoul(b, &pb);
      if (pa != a.size() || pb != b.size() || ca > 600000 || cb > 100) throw std::out_of_range("");
      connectMs = static_cast<uint32_t>(ca);
      failure = static_cast<uint32_t>(cb);
    } catch (const std::exception&) {
      return Usage("phone config: --connect-ms 0-600000, --failure-percent 0-100");
    }
  }
  if (auto bad = opts.UnknownOption(); !bad.empty()) return Usage("phone " + cmd + ": " + bad);
  const cli::Args& rest = opts.rest();
  size_t want = (cmd == "dial") ? 1 : 0;
  if (cmd == "network") want = rest.size() <= 1 ? rest.size() : 1;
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
    int32_t rc = phone.KeyEvent(platform::kVkEnd, platform::kKeyEventSilent);
    if (rc == platform::kPhoneOk) {
      rc = phone.KeyEvent(platform::kVkEnd, platform::kKeyEventKeyUp | platform::kKeyEventSilent);
    }
    return PhoneResult(phone, rc, "end");
  }
  if (cmd == "hangup") return PhoneResult(phone, phone.HangUp(), "hangup");
  if (cmd == "continue") return PhoneResult(phone, phone.Continue(), "continue");
  if (cmd == "config") return PhoneResult(phone, phone.Configure(connectMs, failure), "config");
  if (cmd == "status" || (cmd == "network" && rest.empty())) {
    auto status = phone.Status();
    if (!status) return Failure("status: " + phone.LastError());
    if (cmd == "status") return PrintStatus(*status, json);
    std::cout << (status->network.empty() ? "none" : platform::Utf16ToUtf8(status->network))
              << "\n";
    return cli::kExitOk;
  }
  if (cmd == "network") {
    std::u16string code = rest[0] == "none" ? u"" : platform::Utf8ToUtf16(rest[0]);
    if (!code.empty() && !platform::IsOperatorCode(code)) {
      return Usage("phone network: wants MCC+MNC (5 or 6 digits) or none");
    }
    return PhoneResult(phone, phone.SetNetworkOperator(code), "network");
  }
  return Usage("phone: unknown command '" + cmd + "' (see phone --help)");
}

// --- calllog -------------------------------------------------------------------------------

std::string IsoTime(platform::FileTime ft) {
  constexpr int64_t kEpochDelta = 11644473600LL;
  std::time_t seconds = static_cast<std::time_t>(ft / 10000000 - kEpochDelta);
  std::tm tm{};
  if (!gmtime_r(&seconds, &tm)) return "?";
  char buf[32];
  std::strftime(buf, sizeof(buf), "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

int CallLog(const cli::Args& args) {
  if (args.empty()) return Usage("calllog: which command? (see calllog --help)");
  if (args[0] == "--help" || args[0] == "-h") {
    std::cout << "usage: zorvex-device calllog list [--json]\n\n"
                 "Lists the phone's call log, oldest first: TIME FLAGS NUMBER per line (UTC,\n"
                 "decimal flags, the number as dialed).\n";
    return cli::kExitOk;
  }
  cli::Options opts(cli::Args(args.begin() + 1, args.end()));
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

cli::VerbRegistrar start(Verbs(), {"start", "start the device's phone in the background", Start});
cli::VerbRegistrar stop(Verbs(), {"stop", "stop the device's running programs", Stop});
cli::VerbRegistrar status(Verbs(), {"status", "show which device programs run", Status});
cli::VerbRegistrar phone(Verbs(), {"phone", "dial, end, hangup, continue, status, network", Phone});
cli::VerbRegistrar calllog(Verbs(), {"calllog", "list the phone's call log", CallLog});

}  // namespace
}  // namespace zorvex::device_tool
