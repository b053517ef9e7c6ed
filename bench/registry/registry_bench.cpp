// How fast a registry write reaches a subscriber in another process, against the cost of the
// write itself; and what the watcher costs while nothing changes.
//
// The other process is this program started with "--echo DB N": it subscribes to
// HKLM\Bench "Ping", measures each ping's age on arrival (the writer stamps the monotonic
// clock, which all processes share, just before its SetValue), answers with "Pong", and prints
// the N ages in nanoseconds when done.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/registry_sqlite.h"
#include "platform/state_broker_sqlite.h"
#include "tests/registry/child_process.h"
#include "tests/registry/temp_dir.h"

namespace zorvex::platform {
namespace {

constexpr std::u16string_view kKey = u"Bench";
constexpr int kPings = 500;

int64_t NowNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

std::vector<uint8_t> Ping(uint32_t n, int64_t stamp) {
  std::vector<uint8_t> data(12);
  std::memcpy(data.data(), &n, 4);
  std::memcpy(data.data() + 4, &stamp, 8);
  return data;
}

std::vector<uint8_t> Word(uint32_t v) {
  return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

// Waits for a subscribed value to reach a number.
class Latch {
 public:
  void Set(uint32_t v) {
    std::lock_guard lock(mu_);
    value_ = v;
    cv_.notify_all();
  }
  bool WaitFor(uint32_t v) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, std::chrono::seconds(20), [&] { return value_ >= v; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  uint32_t value_ = 0;
};

int Echo(const std::string& db, int count) {
  std::string error;
  auto reg = SqliteRegistry::Open(db, &error);
  auto broker = reg ? SqliteStateBroker::Open(db, &error) : nullptr;
  if (!broker) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::vector<int64_t> ages;
  Latch done;
  broker->Subscribe(Hive::LocalMachine, kKey, u"Ping", ~0u,
                    [&](uint32_t n, std::span<const uint8_t> data) {
                      int64_t now = NowNs(), stamp;
                      if (data.size() != 12) return;
                      std::memcpy(&stamp, data.data() + 4, 8);
                      ages.push_back(now - stamp);
                      reg->SetValue(Hive::LocalMachine, kKey, u"Pong", RegType::Dword, Word(n));
                      if (static_cast<int>(ages.size()) >= count) done.Set(1);
                    });
  std::printf("ready\n");
  std::fflush(stdout);
  if (!done.WaitFor(1)) return 1;
  broker.reset();
  for (auto a : ages) std::printf("%lld\n", static_cast<long long>(a));
  return 0;
}

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * v.size()))];
}

struct Device {
  test::ScratchDir dir;
  std::string db = (dir.path() / "registry.db").string();
  std::unique_ptr<SqliteRegistry> reg;
  Device() {
    std::string error;
    reg = SqliteRegistry::Open(db, &error);
    if (!reg) throw std::runtime_error(error);
    reg->CreateKey(Hive::LocalMachine, kKey);
  }
};

// The baseline alone: one DWORD written and committed.
void BM_RegistryWriteCommit(benchmark::State& state) {
  Device device;
  uint32_t i = 0;
  for (auto _ : state) {
    device.reg->SetValue(Hive::LocalMachine, kKey, u"Plain", RegType::Dword, Word(++i));
  }
}
BENCHMARK(BM_RegistryWriteCommit)->Unit(benchmark::kMicrosecond);

// kPings pings, each answered before the next, so that none is merged with another; the same
// number of plain writes is timed in the same run as the baseline of the ratios.
void BM_CrossProcessNotify(benchmark::State& state) {
  for (auto _ : state) {
    Device device;
    std::vector<double> writes;
    for (int i = 0; i < kPings; ++i) {
      int64_t t0 = NowNs();
      device.reg->SetValue(Hive::LocalMachine, kKey, u"Plain", RegType::Dword, Word(i));
      writes.push_back((NowNs() - t0) / 1000.0);
    }

    std::string error;
    auto broker = SqliteStateBroker::Open(device.db, &error);
    Latch pong;
    broker->Subscribe(Hive::LocalMachine, kKey, u"Pong", ~0u,
                      [&](uint32_t n, std::span<const uint8_t>) { pong.Set(n); });
    test::ChildProcess echo({"/proc/self/exe", "--echo", device.db, std::to_string(kPings)});
    if (echo.ReadLine(test::After(test::kPatience)) != "ready") {
      state.SkipWithError("the echo process did not start");
      return;
    }
    for (uint32_t n = 1; n <= kPings; ++n) {
      device.reg->SetValue(Hive::LocalMachine, kKey, u"Ping", RegType::Binary, Ping(n, NowNs()));
      if (!pong.WaitFor(n)) {
        state.SkipWithError("a ping got no answer");
        return;
      }
    }
    std::vector<double> ages;
    while (auto line = echo.ReadLine(test::After(test::kPatience))) {
      ages.push_back(std::stoll(*line) / 1000.0);
    }
    if (echo.Wait(test::After(test::kPatience)) != 0 || ages.size() != size_t(kPings)) {
      state.SkipWithError("the echo process failed");
      return;
    }
    double write = Percentile(writes, 0.5);
    state.counters["write_median_us"] = write;
    state.counters["notify_median_us"] = Percentile(ages, 0.5);
    state.counters["notify_p99_us"] = Percentile(ages, 0.99);
    state.counters["median_ratio"] = Percentile(ages, 0.5) / write;
    state.counters["p99_ratio"] = Percentile(ages, 0.99) / write;
  }
}
BENCHMARK(BM_CrossProcessNotify)->Iterations(1)->Unit(benchmark::kMillisecond);

// CPU used by the process over 10 s while a watcher with subscriptions waits for changes
// that never come (the benchmark's own thread sleeps meanwhile).
void BM_WatcherIdleCpu(benchmark::State& state) {
  for (auto _ : state) {
    Device device;
    std::string error;
    auto broker = SqliteStateBroker::Open(device.db, &error);
    for (auto name : {u"Status", u"Caller Number"}) {
      broker->Subscribe(Hive::LocalMachine, kKey, name, ~0u,
                        [](uint32_t, std::span<const uint8_t>) {});
    }
    auto cpu = [] {
      rusage ru;
      getrusage(RUSAGE_SELF, &ru);
      return (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 +
             (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
    };
    double before = cpu();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    state.counters["idle_cpu_ms_per_10s"] = cpu() - before;
  }
}
BENCHMARK(BM_WatcherIdleCpu)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace zorvex::platform

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--echo") == 0) {
    return zorvex::platform::Echo(argv[2], std::atoi(argv[3]));
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
