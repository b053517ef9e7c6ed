// Dialgate's start-up: from starting the program with a number until its dialog's first frame
// (Qt, offscreen), as a ratio to a bare Qt program that shows a dialog of the same kind. Each
// round starts the three programs back to back in a rotating order, so that the machine's
// drift falls on all sides alike; the time ends when the program says "shown" on its pipe,
// which it does once its dialog has been painted, not when it exits. The device is a temporary one
// with the shipped tables, one profile and the settings published, so that the dialog composes from
// the published values.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bench/support/figure.h"
#include "bench/support/timed_start.h"
#include "core/publish.h"
#include "core/registry_schema.h"
#include "platform/device_env.h"
#include "platform/process/process.h"
#include "platform/services/device_services.h"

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

constexpr int kRounds = 15;

// Starts program with args under Qt offscreen and returns the milliseconds until it says
// "shown"; nothing when it fails.
std::optional<double> TimeToFirstFrame(const std::string& program,
                                       const std::vector<std::string>& args) {
  auto shown =
      bench::TimeToShown(program, args,
                         bench::StartEnvironment({"ZORVEX_DEVICE=" + Device().root().string(),
                                                  "QT_QPA_PLATFORM=offscreen", "ZORVEX_UI=qt",
                                                  "ZORVEX_DIALGATE_EXIT_ON_SHOW=1"}));
  if (!shown) return std::nullopt;
  return shown->ms;
}

bool Run() {
  Device();
  const std::vector<std::string> number = {"+44 (20) 7946-0999"};
  std::vector<bench::StartSide> sides = {
      {"bare Qt dialog", [] { return TimeToFirstFrame(BARE_QT_DIALOG, {}); }, {}},
      {"Touch", [&] { return TimeToFirstFrame(DIALGATE_TOUCH_PROGRAM, number); }, {}},
      {"Keypad", [&] { return TimeToFirstFrame(DIALGATE_KEYPAD_PROGRAM, number); }, {}}};
  // Per round, each Dialgate build's time over the bare dialog's time in the same round.
  std::vector<std::vector<double>> ratios;
  if (!bench::RunRounds("dialgate_startup_bench", sides, kRounds, &ratios)) return false;
  for (size_t k = 1; k < sides.size(); ++k) {
    bench::Figure("Dialgate (" + sides[k].name + ") start to first frame", "bare Qt dialog",
                  bench::Median(ratios[k]), "x", "<=1.5", bench::Spread(ratios[k]));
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
