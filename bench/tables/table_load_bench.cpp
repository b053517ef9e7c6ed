// Loading a 60 KB table into a RecordTable, against the floor of reading the same file and
// descrambling it: both files the programs load most (a card provider's access numbers and
// the network table). Each load is timed alone in thread CPU time (the table is destroyed
// outside the timed part), both sides' repetitions are shuffled together, and the records
// loaded are checked against the lines written.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/tables/paired_report.h"
#include "core/records.h"
#include "core/table_file.h"
#include "platform/host_files.h"
#include "platform/text.h"

namespace zorvex {
namespace {

namespace fs = std::filesystem;

constexpr size_t kTableBytes = 60 * 1024;
constexpr double kGoal = 3.0;  // a load costs at most three times reading and descrambling

// Access numbers with and without comments, the widest kind of line the programs load.
std::string AccessNumberText(size_t* lines) {
  std::string text;
  for (*lines = 0; text.size() < kTableBytes; ++*lines) {
    char line[80];
    int i = static_cast<int>(*lines);
    std::snprintf(line, sizeof line,
                  (i % 3) ? "%d;0207946%04d;\r\n" : "%d;0207946%04d; (toll free)\r\n", 1 + i % 250,
                  i % 10000);
    text += line;
  }
  return text;
}

std::string NetworkText(size_t* lines) {
  std::string text;
  for (*lines = 0; text.size() < kTableBytes; ++*lines) {
    text += std::to_string(20201 + *lines * 7) + ";" + std::to_string(1 + *lines % 250) + ";\r\n";
  }
  return text;
}

struct TableFiles {
  TableFiles() {
    dir = fs::temp_directory_path() / ("zorvex-table-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    access = Write("access.dat", AccessNumberText(&accessLines));
    networks = Write("providers.dat", NetworkText(&networkLines));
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
  std::u16string access, networks;
  size_t accessLines = 0, networkLines = 0;
};

TableFiles& Files() {
  static TableFiles files;
  return files;
}

using bench::CpuSeconds;

void ReadAndDescramble(benchmark::State& state, const std::u16string& path) {
  platform::HostFileSystem files;
  for (auto _ : state) {
    double start = CpuSeconds();
    platform::ReadResult r = files.ReadWholeFile(path);
    ScrambleTable(r.bytes);
    benchmark::DoNotOptimize(r.bytes.data());
    state.SetIterationTime(CpuSeconds() - start);
  }
}

// The load the programs run: the table with the parser of its record kind.
template <typename Record>
void LoadTable(benchmark::State& state, const std::u16string& path, size_t expectedRecords) {
  platform::HostFileSystem files;
  for (auto _ : state) {
    RecordTable<Record> table;
    double start = CpuSeconds();
    table.Load(files, path);
    state.SetIterationTime(CpuSeconds() - start);
    if (table.size() != expectedRecords) {
      state.SkipWithError("the table does not hold every line of the file");
      break;
    }
  }  // the table is freed here, outside the timed part
}

void BM_AccessNumbers_ReadAndDescramble(benchmark::State& state) {
  ReadAndDescramble(state, Files().access);
}
void BM_AccessNumbers_Load(benchmark::State& state) {
  LoadTable<AccessNumberRecord>(state, Files().access, Files().accessLines);
}
void BM_Networks_ReadAndDescramble(benchmark::State& state) {
  ReadAndDescramble(state, Files().networks);
}
void BM_Networks_Load(benchmark::State& state) {
  LoadTable<NetworkProviderRecord>(state, Files().networks, Files().networkLines);
}
BENCHMARK(BM_AccessNumbers_ReadAndDescramble)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AccessNumbers_Load)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Networks_ReadAndDescramble)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Networks_Load)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zorvex

int main(int argc, char** argv) {
  // Both sides run on a warm heap, as in a program that keeps its tables: memory a finished
  // iteration frees stays in the process instead of going back to the system and being faulted
  // in again, page by page, inside the next timed load.
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  std::vector<char*> args = zorvex::bench::WithPairingDefaults(argc, argv);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  zorvex::bench::PairedReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* kind : {"AccessNumbers", "Networks"}) {
    const std::string base = std::string("BM_") + kind;
    const std::string figure =
        std::string("load a ") + std::to_string(zorvex::kTableBytes / 1024) + " KB " +
        (kind == std::string("Networks") ? "network" : "access-number") + " file";
    zorvex::bench::PrintFigure(reporter, figure, base + "_Load", base + "_ReadAndDescramble",
                               "read + descramble of the same file", zorvex::kGoal, true);
  }
  benchmark::Shutdown();
  return reporter.failed() ? 1 : 0;
}
