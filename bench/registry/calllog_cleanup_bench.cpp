// The call-log clean-up (find the newest matching entry and delete it) on logs of 100, 10 000
// and 100 000 entries, against a raw SQLite scan of the same table in the same loop: the
// clean-up may cost a small multiple of reading every row once, never a statement per row.
//
// Each round the clean-up removes the card call appended last, its number at the end of the
// log (every record is read; the match is the newest); the entry is put back untimed. The
// result is checked: exactly that entry went, nothing else. One figure per log size: the
// median of the rounds' ratios of clean-up to scan.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <time.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "bench/support/figure.h"
#include "platform/base/clock.h"
#include "platform/base/text.h"
#include "platform/calllog/sqlite_calllog.h"
#include "service/calllog_cleanup.h"
#include "tests/support/temp_dir.h"

namespace zorvex {
namespace {

using platform::kCallFlagEnded;
using platform::kCallFlagOutgoing;

constexpr std::u16string_view kCardCall = u"02079460101,123456471112125550199";

// The figure's goal by log size: on a small log the clean-up's fixed cost (mount, open, the
// flush and the delete's commit) outweighs a scan of a few rows, so there the goal is the
// time itself; from 10 000 entries on, reading the rows dominates and the cost may be a small
// multiple of one scan.
struct Goal {
  int entries;
  const char* unit;  // "x": ratio to the scan; "ms": absolute
  const char* goal;
};
constexpr Goal kGoals[] = {{100, "ms", "<=5"}, {10'000, "x", "<=3"}, {100'000, "x", "<=3"}};

// The rounds of each log size: the clean-up's time and the scan's, in microseconds.
struct Rounds {
  std::vector<double> cleanup, scan;
  bool failed = false;
};
std::map<int, Rounds>& Results() {
  static std::map<int, Rounds> results;
  return results;
}

double NowUs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

// Reads every record's columns once, as the anchor.
int64_t RawScan(sqlite3* db) {
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(
      db, "SELECT oid, flags, number, time FROM records WHERE db = 'clog.db' ORDER BY oid", -1, &st,
      nullptr);
  int64_t rows = 0, sum = 0;
  while (sqlite3_step(st) == SQLITE_ROW) {
    sum +=
        sqlite3_column_int64(st, 1) + sqlite3_column_bytes16(st, 2) + sqlite3_column_int64(st, 3);
    ++rows;
  }
  sqlite3_finalize(st);
  benchmark::DoNotOptimize(sum);
  return rows;
}

void BM_CallLogCleanup(benchmark::State& state) {
  const int entries = static_cast<int>(state.range(0));
  test::TempDir dir;
  auto volume = dir.path() / "pim.vol";
  std::string error;
  if (!platform::SqliteCallLog::CreateVolume(volume, &error)) {
    Results()[entries].failed = true;
    state.SkipWithError(error.c_str());
    return;
  }
  platform::SystemClock clock;
  platform::SqliteCallLog log(volume);
  platform::FileTime then = clock.Now() - 10'000'000'000LL;  // older than the search
  {
    // Filled in one transaction on a connection of its own (the phone appends one by one).
    sqlite3* db = nullptr;
    sqlite3_open(volume.c_str(), &db);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* add = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO records(db, flags, number, time) VALUES('clog.db', ?, ?, ?)",
                       -1, &add, nullptr);
    for (int i = 0; i < entries - 1; ++i) {
      std::string number = "+4420794601" + std::to_string(10000 + i % 90000);
      sqlite3_bind_int64(add, 1, kCallFlagOutgoing | kCallFlagEnded);
      sqlite3_bind_text(add, 2, number.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(add, 3, then + i);
      sqlite3_step(add);
      sqlite3_reset(add);
    }
    sqlite3_finalize(add);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  sqlite3* anchor = nullptr;
  sqlite3_open_v2(volume.c_str(), &anchor, SQLITE_OPEN_READONLY, nullptr);

  platform::Env env;
  env.callLog = &log;
  env.clock = &clock;
  std::mutex callLogLock;
  Rounds& rounds = Results()[entries];
  std::vector<double>& cleanup = rounds.cleanup;
  std::vector<double>& scan = rounds.scan;
  for (auto _ : state) {
    state.PauseTiming();
    log.Append(kCallFlagOutgoing | kCallFlagEnded, kCardCall, then + entries);
    state.ResumeTiming();
    double t0 = NowUs();
    RemoveCallLogEntry(env, callLogLock, kCardCall);
    double t1 = NowUs();
    int64_t rows = RawScan(anchor);
    double t2 = NowUs();
    cleanup.push_back(t1 - t0);
    scan.push_back(t2 - t1);
    state.PauseTiming();
    auto all = log.List();
    bool gone =
        all && static_cast<int>(all->size()) == entries - 1 && rows == entries - 1 &&
        std::none_of(all->begin(), all->end(), [](const auto& e) { return e.number == kCardCall; });
    state.ResumeTiming();
    if (!gone) {
      rounds.failed = true;
      state.SkipWithError("the clean-up did not remove exactly the card call");
      break;
    }
  }
  sqlite3_close(anchor);
  if (cleanup.empty()) return;
  state.counters["cleanup_ms"] = bench::Median(cleanup) / 1000;
  state.counters["raw_scan_ms"] = bench::Median(scan) / 1000;
  state.counters["ratio"] = bench::Median(cleanup) / bench::Median(scan);
}
BENCHMARK(BM_CallLogCleanup)
    ->Arg(100)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

}  // namespace
}  // namespace zorvex

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  bool failed = false;
  for (const auto& goal : zorvex::kGoals) {
    auto it = zorvex::Results().find(goal.entries);
    if (it == zorvex::Results().end()) continue;  // filtered out
    const zorvex::Rounds& r = it->second;
    failed |= r.failed;
    if (r.failed || r.cleanup.empty()) continue;
    std::vector<double> ratios, cleanupMs;
    for (size_t i = 0; i < r.cleanup.size(); ++i) {
      ratios.push_back(r.cleanup[i] / r.scan[i]);
      cleanupMs.push_back(r.cleanup[i] / 1000);
    }
    char count[64], spread[160];
    std::snprintf(count, sizeof count, "%d", goal.entries);
    std::string name = std::string("call-log clean-up, ") + count + " entries";
    if (std::string(goal.unit) == "ms") {
      std::snprintf(spread, sizeof spread, "%s; %.1fx the scan",
                    zorvex::bench::Spread(cleanupMs, "%.2f").c_str(),
                    zorvex::bench::Median(ratios));
      zorvex::bench::Figure(name, "none (absolute)", zorvex::bench::Median(cleanupMs), "ms",
                            goal.goal, spread);
    } else {
      std::snprintf(spread, sizeof spread, "%s; clean-up median %.2f ms",
                    zorvex::bench::Spread(ratios).c_str(), zorvex::bench::Median(cleanupMs));
      zorvex::bench::Figure(name, "SQLite scan of every row, same rounds",
                            zorvex::bench::Median(ratios), "x", goal.goal, spread);
    }
  }
  return failed ? 1 : 0;
}
