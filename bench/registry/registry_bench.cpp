// How fast a registry write reaches a subscriber in another process, against the cost of the
// write itself; what the watcher costs while nothing changes; and the product's registry read
// (open key + read value) against a raw SQLite point read of the same row.
//
// The other process is this program started with "--echo DB N": it subscribes to
// HKLM\Bench "Ping", measures each ping's age on arrival (the writer stamps the monotonic
// clock, which all processes share, just before its SetValue), answers with "Pong", and prints
// the N ages in nanoseconds when done.
//
// Figures: the notification's 99th percentile in milliseconds (its median and the median plain
// write of the same run beside it), the product's read as a ratio to the raw read (alternating
// batches), and
// the watcher's idle CPU in milliseconds per 10 s (absolute; afterwards one change must still
// reach the watcher, so that a dead watcher does not pass as a frugal one).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "bench/support/figure.h"
#include "platform/base/text.h"
#include "platform/notify/sqlite_state_broker.h"
#include "platform/registry/reg_key.h"
#include "platform/registry/sqlite_registry.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace zorvex::platform {
namespace {

constexpr std::u16string_view kKey = u"Bench";
constexpr int kPings = 500;

// What the benchmarks measured, for the figures printed after the run.
struct Measured {
  std::vector<double> writeUs, notifyUs;  // plain writes and notification ages
  std::vector<double> readRatios;         // product / raw, per batch
  std::vector<double> productUs, rawUs;   // per read, per batch
  std::vector<double> idleCpuMs;          // per 10 s
  bool failed = false;
};
Measured& Results() {
  static Measured measured;
  return measured;
}

int64_t NowNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

int64_t ThreadCpuNs() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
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
  uint32_t expected = 1, outOfOrder = 0;
  broker->Subscribe(Hive::LocalMachine, kKey, u"Ping", ~0u,
                    [&](uint32_t n, std::span<const uint8_t> data) {
                      int64_t now = NowNs(), stamp;
                      if (n != expected++) ++outOfOrder;  // every ping, in the order sent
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
  if (outOfOrder != 0) {
    std::fprintf(stderr, "%u pings missing or out of order\n", outOfOrder);
    return 1;
  }
  for (auto a : ages) std::printf("%lld\n", static_cast<long long>(a));
  return 0;
}

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * v.size()))];
}

struct Device {
  test::TempDir dir;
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
      Results().failed = true;
      state.SkipWithError("the echo process did not start");
      return;
    }
    for (uint32_t n = 1; n <= kPings; ++n) {
      device.reg->SetValue(Hive::LocalMachine, kKey, u"Ping", RegType::Binary, Ping(n, NowNs()));
      if (!pong.WaitFor(n)) {
        Results().failed = true;
        state.SkipWithError("a ping got no answer");
        return;
      }
    }
    std::vector<double> ages;
    while (auto line = echo.ReadLine(test::After(test::kPatience))) {
      ages.push_back(std::stoll(*line) / 1000.0);
    }
    // The echo exits non-zero when a ping was missing or out of order.
    if (echo.Wait(test::After(test::kPatience)) != 0 || ages.size() != size_t(kPings)) {
      Results().failed = true;
      state.SkipWithError("the echo process failed");
      return;
    }
    Results().writeUs.insert(Results().writeUs.end(), writes.begin(), writes.end());
    Results().notifyUs.insert(Results().notifyUs.end(), ages.begin(), ages.end());
    double write = Percentile(writes, 0.5);
    state.counters["write_median_us"] = write;
    state.counters["notify_median_us"] = Percentile(ages, 0.5);
    state.counters["notify_p99_us"] = Percentile(ages, 0.99);
    state.counters["median_ratio"] = Percentile(ages, 0.5) / write;
    state.counters["p99_ratio"] = Percentile(ages, 0.99) / write;
  }
}
BENCHMARK(BM_CrossProcessNotify)->Iterations(1)->Unit(benchmark::kMillisecond);

// The product's read path (RegKey::Open, then ReadDword) against a prepared raw SQLite point
// read of the same row on a connection of its own; the two sides alternate in batches of 200
// reads, and every read is checked.
void BM_RegistryRead(benchmark::State& state) {
  Device device;
  constexpr std::u16string_view kSettings = u"\\Software\\Orvane\\Zorvex";
  device.reg->CreateKey(Hive::CurrentUser, kSettings);
  device.reg->SetValue(Hive::CurrentUser, kSettings, u"Enable", RegType::Dword, Word(1));
  sqlite3* raw = nullptr;
  sqlite3_open_v2(device.db.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* point = nullptr;
  sqlite3_prepare_v2(raw,
                     "SELECT data FROM reg_values WHERE key_id = (SELECT id FROM reg_keys WHERE "
                     "hive = 1 AND path = ?1) AND name = ?2",
                     -1, &point, nullptr);
  // Resolve the key once, as a raw reader that knows its row would.
  int64_t keyId = 0;
  {
    std::string path = Utf16ToBytes(NormalizeKeyPath(kSettings), false);
    sqlite3_bind_blob(point, 1, path.data(), int(path.size()), SQLITE_TRANSIENT);
    sqlite3_stmt* id = nullptr;
    sqlite3_prepare_v2(raw, "SELECT id FROM reg_keys WHERE hive = 1 AND path = ?1", -1, &id,
                       nullptr);
    sqlite3_bind_blob(id, 1, path.data(), int(path.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(id) == SQLITE_ROW) keyId = sqlite3_column_int64(id, 0);
    sqlite3_finalize(id);
    sqlite3_finalize(point);
    sqlite3_prepare_v2(raw, "SELECT data FROM reg_values WHERE key_id = ?1 AND name = ?2", -1,
                       &point, nullptr);
  }
  std::string name = Utf16ToBytes(u"enable", false);
  // Each round times a batch of each side, the side that goes first alternating, in thread CPU
  // time (a read is mostly system calls, which it counts; another program's turn on the CPU it
  // does not): a few hundred microseconds of reads per batch time stably on a shared machine.
  constexpr int kBatch = 200;
  std::vector<double> product, anchor;
  bool wrong = false;
  auto productBatch = [&] {
    const int64_t start = ThreadCpuNs();
    for (int i = 0; i < kBatch; ++i) {
      auto key = RegKey::Open(*device.reg, Hive::CurrentUser, kSettings);
      wrong |= !key || key->ReadDword(u"Enable") != 1u;
    }
    return (ThreadCpuNs() - start) / 1000.0 / kBatch;
  };
  auto anchorBatch = [&] {
    const int64_t start = ThreadCpuNs();
    for (int i = 0; i < kBatch; ++i) {
      sqlite3_bind_int64(point, 1, keyId);
      sqlite3_bind_blob(point, 2, name.data(), int(name.size()), SQLITE_STATIC);
      wrong |= sqlite3_step(point) != SQLITE_ROW || sqlite3_column_bytes(point, 0) != 4 ||
               FirstWord({static_cast<const uint8_t*>(sqlite3_column_blob(point, 0)), 4}) != 1;
      sqlite3_reset(point);
    }
    return (ThreadCpuNs() - start) / 1000.0 / kBatch;
  };
  bool productFirst = true;
  for (auto _ : state) {
    if (productFirst) {
      product.push_back(productBatch());
      anchor.push_back(anchorBatch());
    } else {
      anchor.push_back(anchorBatch());
      product.push_back(productBatch());
    }
    productFirst = !productFirst;
  }
  sqlite3_finalize(point);
  sqlite3_close(raw);
  if (wrong) {
    Results().failed = true;
    state.SkipWithError("a read returned the wrong value");
    return;
  }
  for (size_t i = 0; i < product.size(); ++i) {
    Results().readRatios.push_back(product[i] / anchor[i]);
    Results().productUs.push_back(product[i]);
    Results().rawUs.push_back(anchor[i]);
  }
  state.counters["product_read_us"] = Percentile(product, 0.5);
  state.counters["raw_read_us"] = Percentile(anchor, 0.5);
  state.counters["ratio"] = Percentile(product, 0.5) / Percentile(anchor, 0.5);
}
BENCHMARK(BM_RegistryRead)->Iterations(400)->Unit(benchmark::kMicrosecond);

// CPU used by the process over 10 s while a watcher with subscriptions waits for changes
// that never come (the benchmark's own thread sleeps meanwhile).
void BM_WatcherIdleCpu(benchmark::State& state) {
  for (auto _ : state) {
    Device device;
    std::string error;
    auto broker = SqliteStateBroker::Open(device.db, &error);
    Latch seen;
    for (auto name : {u"Status", u"Caller Number"}) {
      broker->Subscribe(Hive::LocalMachine, kKey, name, ~0u,
                        [&seen](uint32_t v, std::span<const uint8_t>) { seen.Set(v); });
    }
    auto cpu = [] {
      rusage ru;
      getrusage(RUSAGE_SELF, &ru);
      return (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 +
             (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
    };
    double before = cpu();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const double idle = cpu() - before;
    state.counters["idle_cpu_ms_per_10s"] = idle;
    // The watcher is still there: a change after the quiet spell reaches it.
    device.reg->SetValue(Hive::LocalMachine, kKey, u"Status", RegType::Dword, Word(7));
    if (!seen.WaitFor(7)) {
      Results().failed = true;
      state.SkipWithError("the watcher missed the change after its idle spell");
      return;
    }
    Results().idleCpuMs.push_back(idle);
  }
}
BENCHMARK(BM_WatcherIdleCpu)->Iterations(1)->Unit(benchmark::kSecond);

// The figures of what ran; false when a benchmark failed its check.
bool PrintFigures() {
  using bench::Figure;
  using bench::Median;
  using bench::Spread;
  const Measured& m = Results();
  char spread[160];
  if (!m.notifyUs.empty() && !m.writeUs.empty()) {
    const double write = Median(m.writeUs);
    std::snprintf(spread, sizeof spread,
                  "notify median %.0f us, p99 %.0f us; write %.1f us (n=%zu)", Median(m.notifyUs),
                  Percentile(m.notifyUs, 0.99), write, m.notifyUs.size());
    Figure("state notification to another process, p99", "none (absolute)",
           Percentile(m.notifyUs, 0.99) / 1000.0, "ms", "<=2", spread);
  }
  if (!m.readRatios.empty()) {
    std::snprintf(spread, sizeof spread, "%s; %.2f / %.2f us per read",
                  Spread(m.readRatios).c_str(), Median(m.productUs), Median(m.rawUs));
    Figure("registry read (open key + read value)", "raw SQLite point read, alternating",
           Median(m.readRatios), "x", "<=1.2", spread);
  }
  if (!m.idleCpuMs.empty()) {
    Figure("watcher CPU while nothing changes, per 10 s", "none (absolute)", Median(m.idleCpuMs),
           "ms", "<=10", Spread(m.idleCpuMs, "%.1f"));
  }
  return !m.failed;
}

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
  return zorvex::platform::PrintFigures() ? 0 : 1;
}
