// The service's interception latency: from the phone's write of the calling status to the
// start of Dialgate, minus the 1.05 s of waits the take-over makes (a clock that records its
// sleeps and skips them). Runs on the real SQLite registry and state broker of a temporary
// device: the "phone" writes through its own connection, as the phone program does, and the
// service is told by the broker's watcher thread. The baseline is one committed registry
// write on the same database; the latency is reported as a ratio to it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "core/registry_schema.h"
#include "platform/calllog_memory.h"
#include "platform/clock.h"
#include "platform/memory_files.h"
#include "platform/phone.h"
#include "platform/process.h"
#include "platform/registry_sqlite.h"
#include "platform/state_broker_sqlite.h"
#include "service/service_lifecycle.h"

namespace zorvex {
namespace {

namespace fs = std::filesystem;

// Real time, but every sleep is recorded and skipped.
class SkippingClock : public platform::Clock {
 public:
  platform::FileTime Now() override { return system_.Now(); }
  void SleepMs(uint32_t ms) override { skipped += ms; }
  uint64_t skipped = 0;

 private:
  platform::SystemClock system_;
};

class SilentPhone : public platform::Phone {
 public:
  int32_t MakeCall(std::u16string_view) override { return 0; }
  int32_t KeyEvent(uint8_t, uint32_t) override { return 0; }
  int32_t HangUp() override { return 0; }
  int32_t Continue() override { return 0; }
  int32_t SetNetworkOperator(std::u16string_view) override { return 0; }
  std::optional<platform::PhoneStatus> Status() override { return platform::PhoneStatus{}; }
};

// Notes the moment Dialgate would start.
class StartSignal : public platform::Processes {
 public:
  std::unique_ptr<platform::Process> Create(std::u16string_view, std::u16string_view,
                                            std::string*) override {
    std::lock_guard lock(mu_);
    ++starts_;
    cv_.notify_all();
    return nullptr;
  }
  std::unique_ptr<platform::Library> LoadLibrary(std::u16string_view, std::u16string_view,
                                                 std::string*) override {
    return nullptr;
  }
  void WaitForStart(int n) {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return starts_ >= n; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int starts_ = 0;
};

struct Device {
  Device() {
    dir = fs::temp_directory_path() / ("zvbench" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::string error;
    phoneSide = platform::SqliteRegistry::Open(dir / "registry.db", &error);
    serviceSide = platform::SqliteRegistry::Open(dir / "registry.db", &error);
    broker = platform::SqliteStateBroker::Open(dir / "registry.db", &error);
    if (!phoneSide || !serviceSide || !broker) std::abort();
  }
  ~Device() {
    broker.reset();
    serviceSide.reset();
    phoneSide.reset();
    fs::remove_all(dir);
  }
  fs::path dir;
  std::unique_ptr<platform::SqliteRegistry> phoneSide, serviceSide;
  std::unique_ptr<platform::SqliteStateBroker> broker;
};

void BM_RegistryWriteBaseline(benchmark::State& state) {
  Device device;
  uint32_t v = 0;
  schema::Write(*device.phoneSide, schema::kStatus, 0);
  for (auto _ : state) schema::Write(*device.phoneSide, schema::kStatus, ++v & 1);
}

void BM_InterceptionLatency(benchmark::State& state) {
  Device device;
  SkippingClock clock;
  SilentPhone phone;
  StartSignal processes;
  platform::MemoryCallLog callLog;
  platform::MemoryFileSystem files;
  platform::Env env;
  env.registry = device.serviceSide.get();
  env.broker = device.broker.get();
  env.clock = &clock;
  env.files = &files;
  env.phone = &phone;
  env.callLog = &callLog;
  env.processes = &processes;
  schema::Write(*device.phoneSide, schema::kEnable, 1);
  schema::Write(*device.phoneSide, schema::kCallerNumber, u"+44 20 7946 0018");
  schema::Write(*device.phoneSide, schema::kStatus, 0);
  auto service = StartService(env);
  // A second subscriber on the same watcher tells when the broker has delivered the idle word.
  std::mutex mu;
  std::condition_variable delivered;
  int deliveries = 0;
  auto watch = device.broker->Subscribe(schema::kPhoneStateKey.hive, schema::kPhoneStateKey.path,
                                        schema::kStatus.name, schema::kStatusActiveMask,
                                        [&](uint32_t, std::span<const uint8_t>) {
                                          std::lock_guard lock(mu);
                                          ++deliveries;
                                          delivered.notify_all();
                                        });

  int starts = 0;
  for (auto _ : state) {
    auto begin = std::chrono::steady_clock::now();
    schema::Write(*device.phoneSide, schema::kStatus, schema::kStatusCalling);
    processes.WaitForStart(++starts);
    auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
    state.PauseTiming();
    // Back to idle; with "MyMade" 0 the idle notification does nothing. Waiting for it keeps
    // the next set-up from merging with this idle in the broker.
    auto seen = [&](int n) {
      std::unique_lock lock(mu);
      delivered.wait(lock, [&] { return deliveries >= n; });
    };
    seen(2 * starts - 1);  // the calling word
    schema::Write(*device.phoneSide, schema::kStatus, 0);
    seen(2 * starts);  // the idle word
    state.ResumeTiming();
  }
  state.counters["skipped_waits_ms_per_call"] =
      static_cast<double>(clock.skipped) / static_cast<double>(starts ? starts : 1);
  device.broker->Close(watch);
  StopService(std::move(service));
}

BENCHMARK(BM_RegistryWriteBaseline);
BENCHMARK(BM_InterceptionLatency)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zorvex

BENCHMARK_MAIN();
