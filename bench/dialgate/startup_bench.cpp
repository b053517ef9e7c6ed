// Dialgate's start-up: from starting the program with a number until its dialog is first on
// screen (Qt, offscreen), as a ratio to a bare Qt program that shows a dialog of the same kind,
// both measured in the same run. The device is a temporary one with the shipped tables, one
// profile and the settings published, so that the dialog composes from the published values.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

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

// Starts the program and waits for it to end; it prints "shown" when its dialog is up.
void RunToFirstShow(benchmark::State& state, const std::string& program,
                    const std::vector<std::string>& args) {
  fs::path out = Device().root() / "bench.out";
  const std::vector<std::string> env = {"ZORVEX_DEVICE=" + Device().root().string(),
                                        "QT_QPA_PLATFORM=offscreen", "ZORVEX_UI=qt",
                                        "ZORVEX_DIALGATE_EXIT_ON_SHOW=1"};
  for (auto _ : state) {
    fs::remove(out);
    std::string error;
    auto child = platform::SpawnHostProgram(program, args, env, out, &error);
    if (!child || child->Wait(30000) != platform::WaitResult::Exited || child->ExitCode() != 0) {
      state.SkipWithError(("the program did not run: " + error).c_str());
      return;
    }
  }
  std::ifstream in(out);
  std::stringstream text;
  text << in.rdbuf();
  if (text.str().find("shown") == std::string::npos) state.SkipWithError("no dialog shown");
}

void BM_BareQtDialog(benchmark::State& state) { RunToFirstShow(state, BARE_QT_DIALOG, {}); }
void BM_DialgateTouch(benchmark::State& state) {
  RunToFirstShow(state, DIALGATE_TOUCH_PROGRAM, {"+44 (20) 7946-0999"});
}
void BM_DialgateKeypad(benchmark::State& state) {
  RunToFirstShow(state, DIALGATE_KEYPAD_PROGRAM, {"+44 (20) 7946-0999"});
}

BENCHMARK(BM_BareQtDialog)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DialgateTouch)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DialgateKeypad)->Unit(benchmark::kMillisecond)->UseRealTime();

// Console output as usual, and the real time per iteration of each benchmark for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "mean") continue;
      if (!run.error_occurred) times_[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double TimeOf(const std::string& name) const {
    auto it = times_.find(name);
    return it == times_.end() ? 0 : it->second;
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace
}  // namespace zorvex

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  zorvex::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double bare = reporter.TimeOf("BM_BareQtDialog");
  for (const char* build : {"Touch", "Keypad"}) {
    double dialgate = reporter.TimeOf(std::string("BM_Dialgate") + build);
    if (bare <= 0 || dialgate <= 0) continue;
    std::printf("Dialgate (%s) start to first show = %.2f x a bare Qt dialog program\n", build,
                dialgate / bare);
  }
  benchmark::Shutdown();
  return 0;
}
