// zorvex-ofono: the private oFono stack of a device. Starts, inside run/ofono/, a D-Bus bus of
// its own (dbus-daemon with its own configuration, of type "system" because oFono asks for
// the system bus) and the oFono daemon on it in the foreground, its phonesim driver pointed at
// the device's AT modem through its configuration file; then powers the modem, puts it online
// and waits for its network registration. One per device (run/ofono.pid holds a lock, and
// holds the pid only once everything is up); SIGTERM or SIGINT end the daemons and it.
//
// The bus carries the tones of card calls (the PIN among them) in SendTones requests: its
// socket lives in run/, which only the device's user can enter. The daemons run without
// debug output, so that no number or tone reaches run/ofono.log.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "device/phone/ofono_stack.h"
#include "platform/base/device.h"
#include "platform/files/files.h"
#include "platform/files/host_files.h"
#include "platform/ipc/line_socket.h"
#include "platform/process/daemon.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace zorvex;
namespace stack = phone::ofono_stack;
using Clock = std::chrono::steady_clock;

constexpr const char* kProgram = "zorvex-ofono";
constexpr int kStartSeconds = 10;
constexpr auto kStopWait = std::chrono::seconds(5);

void Say(const std::string& line) { std::cerr << kProgram << ": " << line << std::endl; }

int Fail(const std::string& message) {
  Say(message);
  return 1;
}

void PrintHelp() {
  std::cout << "usage: " << kProgram << " --modem-port N | --no-modem\n\n"
            << "The private oFono stack of the device named by ZORVEX_DEVICE: a D-Bus bus of\n"
            << "its own and the oFono daemon (ofonod) on it, in run/ofono/. oFono's phonesim\n"
            << "driver reaches the device's AT modem on 127.0.0.1:N; the modem is powered, put\n"
            << "online and registered before the pid is written to run/ofono.pid. The bus\n"
            << "address is in run/ofono/bus-address. Ends, with the daemons, on SIGTERM.\n\n"
            << "  --modem-port N   the AT modem's TCP port ('zorvex-device start' asks the modem)\n"
            << "  --no-modem       oFono without a modem\n";
}

struct Options {
  std::optional<uint32_t> modemPort;
  bool noModem = false;
};

// 0 to go on, -1 after --help, otherwise the exit code.
int ParseOptions(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      PrintHelp();
      return -1;
    }
    if (a == "--no-modem") {
      o->noModem = true;
      continue;
    }
    if (a == "--modem-port" && i + 1 < argc) {
      std::string v = argv[++i];
      uint32_t port = 0;
      auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), port);
      if (ec != std::errc() || end != v.data() + v.size() || port == 0 || port > 65535) {
        return Fail("--modem-port wants a TCP port (1-65535)") + 1;
      }
      o->modemPort = port;
      continue;
    }
    return Fail("unknown or incomplete option '" + a + "' (see --help)") + 1;
  }
  if (o->noModem == o->modemPort.has_value()) {
    return Fail("name the modem's port with --modem-port N, or --no-modem") + 1;
  }
  return 0;
}

// The program in the search path or in the system directories daemons live in.
std::optional<fs::path> FindProgram(const std::string& name) {
  std::vector<std::string> dirs;
  if (const char* path = std::getenv("PATH")) {
    std::string all = path;
    size_t start = 0;
    while (start <= all.size()) {
      size_t colon = all.find(':', start);
      dirs.push_back(all.substr(start, colon == std::string::npos ? colon : colon - start));
      if (colon == std::string::npos) break;
      start = colon + 1;
    }
  }
  for (const char* d : {"/usr/sbin", "/usr/bin", "/sbin", "/bin"}) dirs.emplace_back(d);
  for (const auto& d : dirs) {
    if (d.empty()) continue;
    fs::path candidate = fs::path(d) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

// A D-Bus address value: every byte but the plain ones %-escaped.
std::string AddressValue(const std::string& text) {
  static const char* kHex = "0123456789abcdef";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || std::strchr("-_/.\\*", c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Starts a daemon in this process's group, with the stop signals unblocked and the default
// SIGPIPE again; it ends when this program dies. Its output goes where ours goes.
pid_t Spawn(const fs::path& program, const std::vector<std::string>& args,
            const std::vector<std::string>& extraEnv, std::string* error) {
  std::vector<std::string> argvText{program.string()};
  argvText.insert(argvText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argvText) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envText(extraEnv);
  for (char** e = environ; e && *e; ++e) envText.emplace_back(*e);
  std::vector<char*> envp;
  for (auto& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t parent = ::getpid();
  pid_t pid = ::fork();
  if (pid < 0) {
    *error = "cannot start " + program.string() + ": " + std::strerror(errno);
    return -1;
  }
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(127);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    ::close_range(3, ~0U, 0);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  return pid;
}

// The exit code of a child that has ended (128 + signal for one killed), nullopt while it runs.
std::optional<int> Ended(pid_t pid) {
  int status = 0;
  pid_t r = ::waitpid(pid, &status, WNOHANG);
  if (r != pid) return std::nullopt;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Ends a daemon: SIGTERM, then SIGKILL when it is still there after a while.
void Stop(pid_t pid, const std::string& name) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  auto deadline = Clock::now() + kStopWait;
  while (!Ended(pid)) {
    if (Clock::now() >= deadline) {
      Say(name + " ignored SIGTERM; killing it");
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

bool Connectable(const fs::path& socketPath) {
  int fd = platform::ipc::Connect(socketPath, nullptr);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

bool WriteText(const fs::path& path, const std::string& text) {
  return platform::WriteHostFileAtomically(
      path, {reinterpret_cast<const uint8_t*>(text.data()), text.size()}, 0600);
}

struct Stack {
  pid_t bus = -1;
  pid_t ofonod = -1;
  fs::path socketDir;  // a directory of our own outside run/, when run/ is too deep for a socket
  ~Stack() {
    Stop(ofonod, "ofonod");
    Stop(bus, "dbus-daemon");
    std::error_code ec;
    if (!socketDir.empty()) fs::remove_all(socketDir, ec);
  }
};

int Run(const Options& options) {
  std::string error;
  auto device = platform::OpenDeviceFromEnvironment(&error);
  if (!device) return Fail(error);
  fs::path dir = stack::Dir(*device);
  std::error_code ec;
  fs::create_directories(dir, ec);
  fs::permissions(dir, fs::perms::owner_all, ec);
  int pidFd =
      platform::LockPidFile(stack::PidPath(*device), "the oFono stack of this device", &error);
  if (pidFd < 0) return Fail(error);

  auto dbusDaemon = FindProgram("dbus-daemon");
  auto ofonod = FindProgram("ofonod");
  if (!dbusDaemon) return Fail("D-Bus is not installed: no dbus-daemon (Debian package dbus)");
  if (!ofonod) return Fail("oFono is not installed: no ofonod (Debian package ofono)");

  Stack running;
  fs::path socketPath = dir / "bus.sock";
  if (socketPath.string().size() >= sizeof(sockaddr_un::sun_path)) {
    std::string pattern = (fs::temp_directory_path() / "zorvex-bus-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return Fail("cannot make a directory for the bus socket");
    running.socketDir = pattern;
    socketPath = running.socketDir / "bus.sock";
  }
  fs::remove(socketPath, ec);
  fs::remove(stack::AddressPath(*device), ec);
  fs::remove(stack::OfonodPidPath(*device), ec);
  std::string address = "unix:path=" + AddressValue(socketPath.string());
  fs::path busConfig = dir / "bus.conf", phonesimConfig = dir / "phonesim.conf";
  if (!WriteText(busConfig, stack::BusConfiguration(socketPath)) ||
      !WriteText(phonesimConfig, stack::PhonesimConfiguration(options.modemPort))) {
    return Fail("cannot write the configuration files in " + dir.string());
  }

  int sigFd = platform::BlockStopSignals();
  sigset_t child;
  sigemptyset(&child);
  sigaddset(&child, SIGCHLD);
  pthread_sigmask(SIG_BLOCK, &child, nullptr);
  int childFd = ::signalfd(-1, &child, SFD_CLOEXEC | SFD_NONBLOCK);
  if (sigFd < 0 || childFd < 0) return Fail("cannot watch signals");

  running.bus = Spawn(
      *dbusDaemon, {"--config-file=" + busConfig.string(), "--nofork", "--nopidfile"}, {}, &error);
  if (running.bus < 0) return Fail(error);
  auto deadline = Clock::now() + std::chrono::seconds(kStartSeconds);
  while (!Connectable(socketPath)) {
    if (auto code = Ended(running.bus)) {
      running.bus = -1;
      return Fail("dbus-daemon ended at start (exit " + std::to_string(*code) + ")");
    }
    if (Clock::now() >= deadline) return Fail("the bus did not come up");
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!WriteText(stack::AddressPath(*device), address + "\n")) {
    return Fail("cannot write " + stack::AddressPath(*device).string());
  }

  running.ofonod = Spawn(
      *ofonod, {"-n"},
      {"DBUS_SYSTEM_BUS_ADDRESS=" + address, "OFONO_PHONESIM_CONFIG=" + phonesimConfig.string()},
      &error);
  if (running.ofonod < 0) return Fail(error);
  if (!stack::BringModemUp(address, kStartSeconds, Say, &error)) {
    if (auto code = Ended(running.ofonod)) {
      running.ofonod = -1;
      return Fail("ofonod ended at start (exit " + std::to_string(*code) + ")");
    }
    return Fail(error);
  }
  WriteText(stack::OfonodPidPath(*device), std::to_string(running.ofonod) + "\n");
  if (!platform::WritePid(pidFd)) return Fail("cannot write " + stack::PidPath(*device).string());
  Say("oFono on " + address + " (pid " + std::to_string(getpid()) + ")");

  int rc = 0;
  while (true) {
    pollfd fds[2] = {{sigFd, POLLIN, 0}, {childFd, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) break;
    if (fds[0].revents & POLLIN) break;
    signalfd_siginfo info;
    while (::read(childFd, &info, sizeof info) > 0) {
    }
    if (running.ofonod > 0) {
      if (auto code = Ended(running.ofonod)) {
        // The bus stays: the device shows a phone whose oFono is gone, as it is.
        Say("ofonod ended (exit " + std::to_string(*code) + "); the bus stays up");
        running.ofonod = -1;
        fs::remove(stack::OfonodPidPath(*device), ec);
      }
    }
    if (auto code = Ended(running.bus)) {
      Say("dbus-daemon ended (exit " + std::to_string(*code) + ")");
      running.bus = -1;
      rc = 1;
      break;
    }
  }
  Stop(running.ofonod, "ofonod");
  running.ofonod = -1;
  Stop(running.bus, "dbus-daemon");
  running.bus = -1;
  for (const auto& f : {socketPath, stack::AddressPath(*device), stack::OfonodPidPath(*device),
                        busConfig, phonesimConfig}) {
    fs::remove(f, ec);
  }
  ::unlink(stack::PidPath(*device).c_str());
  ::close(pidFd);
  Say("stopped");
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  int rc = ParseOptions(argc, argv, &options);
  if (rc == -1) return 0;
  if (rc != 0) return 2;
  try {
    return Run(options);
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
}
