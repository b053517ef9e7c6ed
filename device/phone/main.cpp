// zorvex-phone: the phone of a device, with the simulated radio or, with --ofono-bus, the
// oFono modem daemon behind it. Keeps "Status" and "Caller Number" under HKLM
// "System\State\Phone", writes the call log, and answers requests on run/phone.sock.
// One per device (run/phone.pid holds a lock); SIGTERM or SIGINT end it cleanly. At start it
// clears whatever call a killed phone left in the state.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <iostream>
#include <random>
#include <string>

#include "device/phone/ofono_bridge.h"
#include "device/phone/ofono_link.h"
#include "device/phone/phone_server.h"
#include "device/phone/radio.h"
#include "platform/base/text.h"
#include "platform/calllog/sqlite_calllog.h"
#include "platform/faults/process_faults.h"
#include "platform/ipc/line_requests.h"
#include "platform/ipc/line_socket.h"
#include "platform/phone/phone_protocol.h"
#include "platform/process/daemon.h"
#include "platform/services/device_services.h"

namespace {

using namespace zorvex;
namespace wire = platform::phone_wire;
namespace ipc = platform::ipc;

constexpr const char* kProgram = "zorvex-phone";
// Each client must send its whole request line within this time; a slow one is dropped.
constexpr std::chrono::milliseconds kRequestDeadline{2000};
// How often a state write that failed (a registry held by another writer) is made again.
constexpr int kStateRetryMs = 1000;

void Say(const std::string& line) { std::cerr << kProgram << ": " << line << std::endl; }

int Fail(const std::string& message) {
  Say(message);
  return 1;
}

void PrintHelp() {
  std::cout << "usage: " << kProgram << " [--connect-ms N] [--failure-percent P] "
            << "[--network MCCMNC]\n"
            << "       " << kProgram << " --ofono-bus system|ADDRESS\n\n"
            << "The phone of the device named by ZORVEX_DEVICE: places calls, keeps the phone\n"
            << "state values in the registry and writes the call log. Requests come over\n"
            << "run/phone.sock (see 'zorvex-device phone'). Ends on SIGTERM.\n\n"
            << "The simulated radio (default):\n"
            << "  --connect-ms N       time a call takes to connect (default 1500)\n"
            << "  --failure-percent P  chance 0-100 that a call never connects (default 0)\n"
            << "  --network MCCMNC     the operator the phone is on (default none)\n\n"
            << "The oFono modem daemon instead:\n"
            << "  --ofono-bus B        the D-Bus bus oFono is on: 'system' or an address such\n"
            << "                       as unix:path=/run/x/bus.sock. Calls go through its\n"
            << "                       first modem; the part of a dial string after the first\n"
            << "                       ',' or 'W' is sent as tones once the call is active.\n";
}

bool ParseUint(const std::string& text, uint32_t max, uint32_t* out) {
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
  return !text.empty() && ec == std::errc() && ptr == text.data() + text.size() && *out <= max;
}

struct Options {
  phone::RadioSettings settings;
  std::u16string network;
  std::string ofonoBus;  // empty: the simulated radio
};

// 0 to go on, otherwise the exit code.
int ParseOptions(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      PrintHelp();
      return -1;
    }
    if (i + 1 >= argc) return Fail("unknown or incomplete option '" + a + "' (see --help)") + 1;
    std::string v = argv[++i];
    if (a == "--connect-ms") {
      if (!ParseUint(v, 600000, &o->settings.connectDelayMs)) {
        return Fail("--connect-ms wants 0-600000") + 1;
      }
    } else if (a == "--failure-percent") {
      if (!ParseUint(v, 100, &o->settings.failurePercent)) {
        return Fail("--failure-percent wants 0-100") + 1;
      }
    } else if (a == "--network") {
      o->network = platform::Utf8ToUtf16(v);
      if (!platform::IsOperatorCode(o->network)) return Fail("--network wants MCC+MNC") + 1;
    } else if (a == "--ofono-bus") {
      o->ofonoBus = v;
      if (v.empty()) return Fail("--ofono-bus wants 'system' or a D-Bus address") + 1;
    } else {
      return Fail("unknown option '" + a + "' (see --help)") + 1;
    }
  }
  return 0;
}

// Answers one complete request, then does what the radio still has to do (a key event acts
// once its answer is sent).
void Serve(const ipc::LineRequests::Request& request, phone::PhoneBackend& phone,
           platform::Clock& clock) {
  phone::Reply reply = phone::Prepare(phone, wire::Split(request.line), clock.Now());
  ipc::WriteLine(request.fd, reply.line);
  ::close(request.fd);
  if (reply.then) reply.then();
}

// Milliseconds the loop may sleep: until the phone's next event, a client's deadline, the
// retry of a state write or what the bus needs, whichever comes first (-1: until something
// arrives).
int PollTimeout(const phone::PhoneBackend& phone, const ipc::LineRequests& requests,
                const phone::OfonoLink* link, platform::Clock& clock) {
  int timeout = -1;
  auto earlier = [&timeout](int ms) {
    if (ms >= 0 && (timeout < 0 || ms < timeout)) timeout = ms;
  };
  if (auto next = phone.NextEvent()) {
    int64_t ms = (*next - clock.Now() + 9999) / 10000;
    earlier(static_cast<int>(std::clamp<int64_t>(ms, 0, 60000)));
  }
  earlier(requests.MsUntilDeadline());
  if (phone.StateBehind()) earlier(kStateRetryMs);
  if (link) earlier(link->TimeoutMs());
  return timeout;
}

int Run(const Options& options) {
  std::string error;
  auto device = platform::OpenDeviceFromEnvironment(&error);
  if (!device) return Fail(error);
  std::error_code ec;
  std::filesystem::create_directories(device->RunDir(), ec);
  std::filesystem::permissions(device->RunDir(), std::filesystem::perms::owner_all, ec);

  int pidFd = platform::LockPidFile(wire::PidPath(*device), "the phone of this device", &error);
  if (pidFd < 0) return Fail(error);
  if (!platform::WritePid(pidFd)) return Fail("cannot write " + wire::PidPath(*device).string());

  auto registry = platform::WithProcessFaults(platform::OpenDeviceRegistry(*device, &error));
  if (!registry) return Fail(error);
  if (!platform::SqliteCallLog::CreateVolume(device->PimVolume(), &error)) return Fail(error);
  platform::SqliteCallLog callLog(device->PimVolume());
  platform::SystemClock clock;

  std::mt19937 random{std::random_device{}()};
  std::unique_ptr<phone::OfonoLink> link;
  std::unique_ptr<phone::PhoneBackend> backend;
  if (!options.ofonoBus.empty()) {
    link = phone::OfonoLink::Connect(options.ofonoBus, &error);
    if (!link) return Fail(error);
    auto bridge = std::make_unique<phone::OfonoBridge>(*link, *registry, callLog, clock, Say);
    link->SetListener(bridge.get());
    backend = std::move(bridge);
    Say("calls go through oFono on " + link->BusName());
  } else {
    auto radio = std::make_unique<phone::Radio>(
        *registry, callLog, [&] { return static_cast<uint32_t>(random() % 100); }, Say);
    radio->Configure(options.settings);
    if (!options.network.empty()) radio->SetNetwork(options.network);
    backend = std::move(radio);
  }
  phone::PhoneBackend& phone = *backend;

  int sigFd = platform::BlockStopSignals();

  int listenFd = ipc::Listen(wire::SocketPath(*device), &error);
  if (listenFd < 0 || sigFd < 0) return Fail(listenFd < 0 ? error : "cannot watch signals");

  phone.Start();
  Say("started (pid " + std::to_string(getpid()) + ")");
  {
    // Clients are read side by side: one that trickles its request holds up no other.
    ipc::LineRequests requests(listenFd, kRequestDeadline);
    std::vector<pollfd> fds;
    while (true) {
      // The bus first: what oFono said arrives before the requests that may act on it.
      short busEvents = link ? link->PollEvents() : short{0};
      fds.assign({{sigFd, POLLIN, 0}, {link ? link->Fd() : -1, busEvents, 0}});
      requests.AddPollFds(&fds);
      int rc = ::poll(fds.data(), fds.size(), PollTimeout(phone, requests, link.get(), clock));
      if (link) link->Process();
      phone.Advance(clock.Now());
      if (rc < 0 && errno != EINTR) break;
      if (rc > 0 && (fds[0].revents & POLLIN)) break;
      for (const auto& request : requests.Collect(fds.data() + 2, fds.size() - 2)) {
        Serve(request, phone, clock);
        // A request may wait for the bus (a Dial): what came meanwhile is handled now.
        if (link) link->Process();
      }
    }
  }

  phone.Stop(clock.Now());
  ::close(listenFd);
  ::unlink(wire::SocketPath(*device).c_str());
  ::unlink(wire::PidPath(*device).c_str());
  ::close(pidFd);
  Say("stopped");
  return 0;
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
