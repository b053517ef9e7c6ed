// Loading a 60 KB table into a RecordTable, against the floor of reading the same file and
// descrambling it. Prints each load's time as a ratio to that floor, measured in the same run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/records.h"
#include "core/table_file.h"
#include "platform/host_files.h"
#include "platform/text.h"

namespace zorvex {
namespace {

namespace fs = std::filesystem;

constexpr size_t kTableBytes = 60 * 1024;

// Access numbers with and without comments, the widest kind of line the programs load.
std::string AccessNumberText() {
  std::string text;
  for (int i = 0; text.size() < kTableBytes; ++i) {
    char line[80];
    std::snprintf(line, sizeof line,
                  (i % 3) ? "%d;0207946%04d;\r\n" : "%d;0207946%04d; (toll free)\r\n", 1 + i % 250,
                  i % 10000);
    text += line;
  }
  return text;
}

std::string NetworkText() {
  std::string text;
  for (int i = 0; text.size() < kTableBytes; ++i) {
    text += std::to_string(20201 + i * 7) + ";" + std::to_string(1 + i % 250) + ";\r\n";
  }
  return text;
}

struct TableFiles {
  TableFiles() {
    dir = fs::temp_directory_path() / ("zorvex-table-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    access = Write("access.dat", AccessNumberText());
    networks = Write("providers.dat", NetworkText());
  }
  ~TableFiles() { fs::remove_all(dir); }

  std::u16string Write(const char* name, std::string plain) {
    std::vector<uint8_t> bytes(plain.begin(), plain.end());
    ScrambleTable(bytes);
    fs::path path = dir / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return platform::Utf8ToUtf16(path.string());
  }

  fs::path dir;
  std::u16string access;
  std::u16string networks;
};

TableFiles& Files() {
  static TableFiles files;
  return files;
}

void ReadAndDescramble(benchmark::State& state, const std::u16string& path) {
  platform::HostFileSystem files;
  for (auto _ : state) {
    platform::ReadResult r = files.ReadWholeFile(path);
    ScrambleTable(r.bytes);
    benchmark::DoNotOptimize(r.bytes.data());
  }
}

template <typename Record>
void LoadTable(benchmark::State& state, const std::u16string& path, RecordParser<Record> parse) {
  platform::HostFileSystem files;
  for (auto _ : state) {
    RecordTable<Record> table;
    table.Load(files, path, parse);
    benchmark::DoNotOptimize(table.size());
  }
}

void BM_AccessNumbers_ReadAndDescramble(benchmark::State& state) {
  ReadAndDescramble(state, Files().access);
}
void BM_AccessNumbers_Load(benchmark::State& state) {
  LoadTable<AccessNumberRecord>(state, Files().access, ParseAccessNumber);
}
void BM_Networks_ReadAndDescramble(benchmark::State& state) {
  ReadAndDescramble(state, Files().networks);
}
void BM_Networks_Load(benchmark::State& state) {
  LoadTable<NetworkProviderRecord>(state, Files().networks, ParseNetworkProvider);
}
BENCHMARK(BM_AccessNumbers_ReadAndDescramble);
BENCHMARK(BM_AccessNumbers_Load);
BENCHMARK(BM_Networks_ReadAndDescramble);
BENCHMARK(BM_Networks_Load);

// Console output as usual, plus the time per iteration of each benchmark for the ratios: the
// mean over repetitions when there are several, else the one run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      const std::string& name = run.run_name.function_name;
      if (run.run_type == Run::RT_Aggregate) {
        if (run.aggregate_name == "mean") means_[name] = run.GetAdjustedRealTime();
      } else {
        singles_[name] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // 0 when the benchmark did not run.
  double TimeOf(const std::string& name) const {
    if (auto it = means_.find(name); it != means_.end()) return it->second;
    if (auto it = singles_.find(name); it != singles_.end()) return it->second;
    return 0;
  }

 private:
  std::map<std::string, double> means_;
  std::map<std::string, double> singles_;
};

}  // namespace
}  // namespace zorvex

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  zorvex::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* kind : {"AccessNumbers", "Networks"}) {
    const std::string base = std::string("BM_") + kind;
    double floor = reporter.TimeOf(base + "_ReadAndDescramble");
    double load = reporter.TimeOf(base + "_Load");
    if (floor <= 0 || load <= 0) continue;
    std::printf("%s: load of a %zu KB table = %.2f x reading and descrambling it\n", kind,
                zorvex::kTableBytes / 1024, load / floor);
  }
  benchmark::Shutdown();
  return 0;
}
