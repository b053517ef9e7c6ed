// Dialgate's start-up: from starting the program with a number until its dialog's first frame
// (Qt, offscreen), as a ratio to a bare Qt program that shows a dialog of the same kind. Each
// round starts the three programs back to back in a rotating order, so that the machine's
// drift falls on all sides alike; the time ends when the program says "shown" on its pipe,
// which it does once its dialog has been painted, not when it exits. The device is a temporary one
// with the shipped tables, one profile and the settings published, so that the dialog composes from
// the published values.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bench/support/figure.h"
#include "core/publish.h"
#include "core/registry_schema.h"
#include "platform/device_env.h"
#include "platform/device_services.h"
#include "platform/process.h"

namespace zorvex {
namespace {

namespace fs = std::filesystem;

constexpr std::u16string_view kInstallDir = u"\\Program Files\\Orvane\\Zorvex\\";

// A created device in a fresh temporary directory, removed at exit.
class BenchDevice {
 public:
  BenchDevice() {
    char name[] = "/tmp/zorvex-dialgate-bench-XXXXXX";
    root_ = mkdtemp(name);
    platform::Device device(root_);
    fs::create_directories(device.FsRoot() / "Windows");
    fs::create_directories(device.RunDir());
    std::string error;
    if (!platform::OpenDeviceRegistry(device, &error)) std::fprintf(stderr, "%s\n", error.c_str());
    auto host = device.HostPath(kInstallDir);
    fs::create_directories(*host);
    for (const auto& entry : fs::directory_iterator(fs::path(ZORVEX_BUILD_DIR) / "data")) {
      if (entry.path().extension() == ".dat")
        fs::copy_file(entry.path(), *host / entry.path().filename());
    }
    auto open = platform::DeviceEnv::OpenDevice(device, &error);
    if (!open) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return;
    }
    const platform::Env& env = open->env();
    schema::Write(*env.registry, schema::kInstallDir, kInstallDir);
    ProfileStore profiles;
    profiles.Load(*env.files, std::u16string(kInstallDir) + u"profiles.dat");
    ProfileRecord& p = *profiles.Get(profiles.Add());
    p.name.Assign(u"Travel card");
    p.accountNumber.Assign(u"5550001");
    SetPin(p, u"8642", *env.secrets);
    p.providerId = 1;
    p.homeCountryId = 826;
    p.homeCountryCode = 44;
    CardSettingsStore settings;
    ReferenceTables tables;
    PublishSettings(env, profiles, settings, tables, true, ChosenLocation{250, u"France"});
  }
  ~BenchDevice() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  const fs::path& root() const { return root_; }

 private:
  fs::path root_;
};

BenchDevice& Device() {
  static BenchDevice device;
  return device;
}

extern "C" char** environ;

using Clock = std::chrono::steady_clock;
constexpr int kRounds = 15;

// Starts program with args and returns the milliseconds until it writes "shown" on its
// standard output; nothing when it fails or says nothing within 30 s. Waits for its exit
// after the clock has stopped.
std::optional<double> TimeToFirstFrame(const std::string& program,
                                       const std::vector<std::string>& args) {
  std::vector<std::string> env = {"ZORVEX_DEVICE=" + Device().root().string(),
                                  "QT_QPA_PLATFORM=offscreen", "ZORVEX_UI=qt",
                                  "ZORVEX_DIALGATE_EXIT_ON_SHOW=1"};
  for (char** e = environ; e && *e; ++e) {
    std::string entry(*e);
    if (!entry.starts_with("ZORVEX_") && !entry.starts_with("QT_QPA_PLATFORM=")) {
      env.push_back(entry);
    }
  }
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv, cenv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  for (auto& e : env) cenv.push_back(e.data());
  cenv.push_back(nullptr);

  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  auto begin = Clock::now();
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, cargv.data(), cenv.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    return std::nullopt;
  }
  std::optional<double> ms;
  std::string text;
  auto deadline = begin + std::chrono::seconds(30);
  while (!ms && Clock::now() < deadline) {
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buf[256];
    ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
    if (text.find("shown") != std::string::npos) {
      ms = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
    }
  }
  close(out[0]);
  if (!ms) kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return ms;
}

struct Side {
  const char* name;
  std::string program;
  std::vector<std::string> args;
  std::vector<double> samples;
};

bool Run() {
  Device();
  std::vector<Side> sides = {{"bare Qt dialog", BARE_QT_DIALOG, {}, {}},
                             {"Touch", DIALGATE_TOUCH_PROGRAM, {"+44 (20) 7946-0999"}, {}},
                             {"Keypad", DIALGATE_KEYPAD_PROGRAM, {"+44 (20) 7946-0999"}, {}}};
  // One unmeasured round warms the page cache for every side.
  for (auto& side : sides) TimeToFirstFrame(side.program, side.args);
  // Per round, each Dialgate build's time over the bare dialog's time in the same round.
  std::vector<std::vector<double>> ratios(sides.size());
  for (int round = 0; round < kRounds; ++round) {
    std::vector<double> times(sides.size());
    for (size_t k = 0; k < sides.size(); ++k) {
      Side& side = sides[(k + static_cast<size_t>(round)) % sides.size()];
      auto ms = TimeToFirstFrame(side.program, side.args);
      if (!ms) {
        std::fprintf(stderr, "dialgate_startup_bench: %s showed no dialog\n", side.name);
        return false;
      }
      side.samples.push_back(*ms);
      times[static_cast<size_t>(&side - sides.data())] = *ms;
    }
    for (size_t k = 1; k < sides.size(); ++k) ratios[k].push_back(times[k] / times[0]);
  }
  for (const auto& side : sides) {
    std::printf("%-15s first frame median %.1f ms (%s)\n", side.name, bench::Median(side.samples),
                bench::Spread(side.samples, "%.1f").c_str());
  }
  for (size_t k = 1; k < sides.size(); ++k) {
    bench::Figure(std::string("Dialgate (") + sides[k].name + ") start to first frame",
                  "bare Qt dialog", bench::Median(ratios[k]), "x", "<=1.5",
                  bench::Spread(ratios[k]));
  }
  return true;
}

}  // namespace
}  // namespace zorvex

int main(int argc, char** argv) {
  if (argc > 1) {
    bool help = std::string(argv[1]) == "--help";
    std::fprintf(help ? stdout : stderr,
                 "usage: dialgate_startup_bench\n\nTimes Dialgate's start to first frame (Qt "
                 "offscreen) against a bare Qt dialog,\nin interleaved rounds, and prints its "
                 "FIGURE lines.\n");
    return help ? 0 : 2;
  }
  return zorvex::Run() ? 0 : 1;
}
