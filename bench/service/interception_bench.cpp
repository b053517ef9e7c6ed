// The interception across real processes: a temporary device runs the real phone program and
// services host with Zorvex installed; each round dials an international number and times
// until the kernel opens the installed Dialgate program for exec. That moment comes from an
// inotify watch on the program file (execve opens it), so Dialgate cannot report it early or
// late. The take-over's prescribed waits (1.05 s) are subtracted.
//
// Over each phone backend: the simulated radio, dialed through the phone's socket; and oFono
// (the real ofonod on the device's private bus, the AT modem), dialed by another D-Bus client
// with VoiceCallManager.Dial, as a second dialer on the phone would. The clock starts before
// the dial request, so each figure also holds the phone's (or oFono's) handling of the request
// before the status write: it can only overstate the status-write-to-exec time.
#include <poll.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/figure.h"
#include "core/registry_schema.h"
#include "device/phone/ofono_link.h"
#include "device/phone/ofono_stack.h"
#include "platform/base/device.h"
#include "platform/phone/phone_client.h"
#include "platform/process/process.h"
#include "platform/services/device_services.h"

namespace zorvex {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kTakeOverWaitsMs = 1050;
constexpr int kRounds = 12;
const fs::path kBin = fs::path(ZORVEX_BUILD_DIR) / "bin";
const fs::path kPackage = fs::path(ZORVEX_BUILD_DIR) / "package";

bool Fail(const std::string& what) {
  std::fprintf(stderr, "service_bench: %s\n", what.c_str());
  return false;
}

// Dialgate runs headless and ends once its dialog is up, so each round leaves nothing behind.
std::vector<std::string> DeviceEnvironment(const fs::path& root) {
  return {"ZORVEX_DEVICE=" + root.string(), "ZORVEX_UI=headless", "ZORVEX_DIALGATE_EXIT_ON_SHOW=1"};
}

// Runs the device tool on the device; true when it exits 0. Its output goes beside the device
// root, never into it: create refuses a directory that holds anything.
bool Tool(const fs::path& root, const std::vector<std::string>& args) {
  std::string error;
  fs::path log = root.parent_path() / "tool.log";
  auto child = platform::SpawnHostProgram(kBin / "zorvex-device", args, DeviceEnvironment(root),
                                          log, &error);
  if (!child) return Fail(error);
  if (child->Wait(60000) != platform::WaitResult::Exited || child->ExitCode() != 0) {
    return Fail("zorvex-device " + args[0] + " failed; see its output in " + log.string());
  }
  return true;
}

// Waits up to timeoutMs for an inotify event of mask on fd; the time it was read.
std::optional<Clock::time_point> WaitEvent(int fd, uint32_t mask, int timeoutMs) {
  auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  alignas(inotify_event) char buf[4096];
  for (;;) {
    int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
    if (left <= 0) return std::nullopt;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, left) <= 0) continue;
    auto now = Clock::now();
    ssize_t n = read(fd, buf, sizeof buf);
    for (ssize_t at = 0; n > 0 && at < n;) {
      auto* e = reinterpret_cast<inotify_event*>(buf + at);
      if (e->mask & mask) return now;
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
  }
}

template <typename Cond>
bool WaitFor(Cond cond) {
  auto end = Clock::now() + std::chrono::seconds(20);
  while (!cond()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

enum class Backend { Radio, Ofono };

// The measured rounds on a running device; the samples in ms.
bool Measure(Backend backend, const platform::Device& device, const fs::path& dialgate,
             std::vector<double>* samples) {
  int fd = inotify_init1(IN_CLOEXEC);
  if (fd < 0 || inotify_add_watch(fd, dialgate.c_str(), IN_OPEN | IN_CLOSE_NOWRITE) < 0) {
    return Fail("cannot watch " + dialgate.string());
  }
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  platform::PhoneClient phone(device);
  // oFono's other dialer: a D-Bus client of its own on the device's bus.
  std::unique_ptr<phone::OfonoLink> dialer;
  if (backend == Backend::Ofono) {
    std::string error;
    auto address = phone::ofono_stack::ReadAddress(device);
    if (!address) return Fail("the oFono stack recorded no bus address");
    dialer = phone::OfonoLink::Connect(*address, &error);
    if (!dialer) return Fail(error);
  }
  for (int round = 0; round < kRounds; ++round) {
    auto begin = Clock::now();
    if (dialer) {
      std::string path;
      auto error = dialer->Dial("+442079460018", &path);
      if (error) return Fail("Dial: " + error.message + " (" + error.name + ")");
    } else if (phone.MakeCall(u"+44 20 7946 0018") != 0) {
      return Fail("dial: " + phone.LastError());
    }
    auto exec = WaitEvent(fd, IN_OPEN, 20000);
    if (!exec) return Fail("Dialgate did not start within 20 s");
    samples->push_back(std::chrono::duration<double, std::milli>(*exec - begin).count() -
                       kTakeOverWaitsMs);
    // Untimed: Dialgate ends by itself (its program file closes) and the phone goes idle.
    if (!WaitEvent(fd, IN_CLOSE_NOWRITE, 20000)) return Fail("Dialgate did not end");
    bool idle = WaitFor([&] {
      auto s = phone.Status();
      return s && s->state == platform::CallState::Idle;
    });
    if (!idle) return Fail("the phone did not end the call");
    if (dialer) dialer->Process();  // what oFono told the dialer meanwhile
  }
  return true;
}

// One backend's rounds on a device of its own; its samples in ms.
bool Run(Backend backend, std::vector<double>* samples) {
  char name[] = "/tmp/zorvex-service-bench-XXXXXX";
  if (!mkdtemp(name)) return Fail("cannot make a temporary directory");
  const fs::path root = fs::path(name) / "device";
  struct Cleanup {
    fs::path root;
    ~Cleanup() {
      Tool(root, {"stop"});
      std::error_code ec;
      fs::remove_all(root.parent_path(), ec);
    }
  } cleanup{root};
  std::vector<std::string> create{"create"};
  if (backend == Backend::Ofono) create = {"create", "--phone", "ofono"};
  if (!Tool(root, create) || !Tool(root, {"start", "--connect-ms", "60000"}) ||
      !Tool(root, {"install", kPackage.string()})) {
    return false;
  }
  platform::Device device(root);
  std::string error;
  auto registry = platform::OpenDeviceRegistry(device, &error);
  if (!registry) return Fail(error);
  schema::Write(*registry, schema::kEnable, 1);
  auto dialgate = device.HostPath(u"\\Program Files\\Orvane\\Zorvex\\Dialgate.exe");
  if (!dialgate || !fs::exists(*dialgate)) return Fail("Zorvex installed no Dialgate.exe");

  return Measure(backend, device, *dialgate, samples);
}

}  // namespace
}  // namespace zorvex

int main(int argc, char** argv) {
  using zorvex::Backend;
  std::string which = "both";
  if (argc == 3 && std::string(argv[1]) == "--backend") which = argv[2];
  bool known = which == "both" || which == "radio" || which == "ofono";
  if (argc > 1 && !(argc == 3 && known)) {
    bool help = std::string(argv[1]) == "--help";
    std::fprintf(help ? stdout : stderr,
                 "usage: service_bench [--backend radio|ofono|both]\n\nTimes the interception "
                 "across real processes on a temporary device (the phone\nprogram, the services "
                 "host, Zorvex installed) and prints a FIGURE line per phone:\nthe simulated "
                 "radio dialed on its socket, and oFono (the real ofonod on a private\nbus, the "
                 "AT modem) dialed by another D-Bus client. Default: both.\n");
    return help ? 0 : 2;
  }
  if (which != "ofono") {
    std::vector<double> samples;
    if (!zorvex::Run(Backend::Radio, &samples)) return 1;
    zorvex::bench::Figure("interception: dial to Dialgate exec, minus 1.05 s of waits",
                          "none (absolute)", zorvex::bench::Median(samples), "ms", "<=20",
                          zorvex::bench::Spread(samples, "%.1f"));
  }
  if (which != "radio") {
    std::vector<double> samples;
    if (!zorvex::Run(Backend::Ofono, &samples)) return 1;
    zorvex::bench::Figure(
        "interception on oFono: outside Dial to Dialgate exec, minus 1.05 s of waits",
        "none (absolute)", zorvex::bench::Median(samples), "ms", "<=60",
        zorvex::bench::Spread(samples, "%.1f"));
  }
  return 0;
}
