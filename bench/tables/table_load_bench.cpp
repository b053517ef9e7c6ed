// Loading 60 KB tables into RecordTables, against the floor of reading the same files and
// descrambling them: the two kinds of file the programs load most (a card provider's access
// numbers and the network table), four files of each.
//
// Each round times both sides on all four files of a kind, one side after the other (which one
// goes first alternates), in thread CPU time; the figure is the median of the rounds' ratios,
// so that the machine's drift falls on both sides of a round alike. A round is a few hundred
// microseconds of work on each side: a single 60 KB file is too little to time stably on a
// shared machine. Before any timing, every record of every file is checked against the line
// written for it; during the timing, every load must hold a record per line. The tables are
// freed outside the timed part.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bench/tables/paired_report.h"
#include "core/record_parsers.h"
#include "core/records.h"
#include "core/table_file.h"
#include "platform/base/text.h"
#include "platform/files/host_files.h"

namespace zorvex {
namespace {

namespace fs = std::filesystem;

constexpr size_t kTableBytes = 60 * 1024;
constexpr int kFilesPerKind = 4;
constexpr int kRounds = 150;
constexpr double kGoal = 2.5;  // a load costs at most two and a half times reading + descrambling

// What each line of a file must load as.
struct AccessLine {
  uint16_t country;
  std::string number;
  std::optional<std::string> comment;
};
struct NetworkLine {
  int32_t op, country;
};

// Access numbers with and without comments, the widest kind of line the programs load; file
// `variant` differs from the others in its numbers.
std::string AccessNumberText(int variant, std::vector<AccessLine>* lines) {
  std::string text;
  for (int i = 0; text.size() < kTableBytes; ++i) {
    AccessLine line{static_cast<uint16_t>(1 + (i + variant) % 250), {}, {}};
    char number[32];
    std::snprintf(number, sizeof number, "020794%d%04d", variant, i % 10000);
    line.number = number;
    if (i % 3 == 0) line.comment = "toll free";
    text += std::to_string(line.country) + ";" + line.number + ";" +
            (line.comment ? " (" + *line.comment + ")" : "") + "\r\n";
    lines->push_back(line);
  }
  return text;
}

std::string NetworkText(int variant, std::vector<NetworkLine>* lines) {
  std::string text;
  for (int i = 0; text.size() < kTableBytes; ++i) {
    NetworkLine line{20201 + i * 7 + variant, 1 + (i + variant) % 250};
    text += std::to_string(line.op) + ";" + std::to_string(line.country) + ";\r\n";
    lines->push_back(line);
  }
  return text;
}

struct TableFiles {
  TableFiles() {
    dir = fs::temp_directory_path() / ("zorvex-table-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    for (int v = 0; v < kFilesPerKind; ++v) {
      access.push_back(Write("access" + std::to_string(v) + ".dat",
                             AccessNumberText(v, &accessLines.emplace_back())));
      networks.push_back(Write("providers" + std::to_string(v) + ".dat",
                               NetworkText(v, &networkLines.emplace_back())));
    }
  }
  ~TableFiles() { fs::remove_all(dir); }

  std::u16string Write(const std::string& name, std::string plain) {
    std::vector<uint8_t> bytes(plain.begin(), plain.end());
    ScrambleTable(bytes);
    fs::path path = dir / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return platform::Utf8ToUtf16(path.string());
  }

  fs::path dir;
  std::vector<std::u16string> access, networks;
  std::vector<std::vector<AccessLine>> accessLines;
  std::vector<std::vector<NetworkLine>> networkLines;
};

TableFiles& Files() {
  static TableFiles files;
  return files;
}

bool Matches(const AccessNumberRecord& r, const AccessLine& l) {
  return r.countryCode == l.country && r.number.view() == l.number && r.comment == l.comment;
}
bool Matches(const NetworkProviderRecord& r, const NetworkLine& l) {
  return r.operatorCode == l.op && r.countryCode == l.country;
}

// Every record of every file is the line written for it.
template <typename Record, typename Line>
bool LoadsEveryLine(const std::vector<std::u16string>& paths,
                    const std::vector<std::vector<Line>>& lines) {
  platform::HostFileSystem files;
  for (size_t f = 0; f < paths.size(); ++f) {
    RecordTable<Record> table;
    table.Load(files, paths[f]);
    if (table.size() != lines[f].size()) return false;
    for (size_t i = 0; i < table.size(); ++i) {
      if (!Matches(table[i], lines[f][i])) return false;
    }
  }
  return true;
}

using bench::CpuSeconds;

// The anchor: every file read and descrambled. Returns its thread CPU time.
double ReadAndDescramble(platform::FileSystem& files, const std::vector<std::u16string>& paths) {
  double time = 0;
  for (const auto& path : paths) {
    double start = CpuSeconds();
    platform::ReadResult r = files.ReadWholeFile(path);
    ScrambleTable(r.bytes);
    benchmark::DoNotOptimize(r.bytes.data());
    time += CpuSeconds() - start;
  }
  return time;
}

// The load the programs run, into the table with the parser of its record kind; nullopt when a
// table does not hold a record for every line.
template <typename Record, typename Line>
std::optional<double> LoadTables(platform::FileSystem& files,
                                 const std::vector<std::u16string>& paths,
                                 const std::vector<std::vector<Line>>& lines) {
  double time = 0;
  for (size_t f = 0; f < paths.size(); ++f) {
    RecordTable<Record> table;
    double start = CpuSeconds();
    table.Load(files, paths[f]);
    time += CpuSeconds() - start;
    if (table.size() != lines[f].size()) return std::nullopt;
  }  // each table is freed outside the timed part
  return time;
}

struct Rounds {
  std::vector<double> ratios, loadUs, anchorUs;  // per round; times per file
};
Rounds& Measured(const std::string& kind) {
  static std::map<std::string, Rounds> rounds;
  return rounds[kind];
}

template <typename Record, typename Line>
void PairedRounds(benchmark::State& state, const char* kind,
                  const std::vector<std::u16string>& paths,
                  const std::vector<std::vector<Line>>& lines) {
  if (!LoadsEveryLine<Record>(paths, lines)) {
    state.SkipWithError("a table does not load as the lines written");
    return;
  }
  platform::HostFileSystem files;
  Rounds& rounds = Measured(kind);
  bool loadFirst = false;
  for (auto _ : state) {
    std::optional<double> load;
    double anchor;
    if (loadFirst) {
      load = LoadTables<Record>(files, paths, lines);
      anchor = ReadAndDescramble(files, paths);
    } else {
      anchor = ReadAndDescramble(files, paths);
      load = LoadTables<Record>(files, paths, lines);
    }
    loadFirst = !loadFirst;
    if (!load) {
      state.SkipWithError("a table does not hold every line of its file");
      return;
    }
    rounds.ratios.push_back(*load / anchor);
    rounds.loadUs.push_back(*load * 1e6 / static_cast<double>(paths.size()));
    rounds.anchorUs.push_back(anchor * 1e6 / static_cast<double>(paths.size()));
  }
  state.counters["ratio"] = bench::Median(rounds.ratios);
  state.counters["load_us"] = bench::Median(rounds.loadUs);
  state.counters["anchor_us"] = bench::Median(rounds.anchorUs);
}

void BM_AccessNumbers(benchmark::State& state) {
  PairedRounds<AccessNumberRecord>(state, "access-number", Files().access, Files().accessLines);
}
void BM_Networks(benchmark::State& state) {
  PairedRounds<NetworkProviderRecord>(state, "network", Files().networks, Files().networkLines);
}
BENCHMARK(BM_AccessNumbers)->Iterations(kRounds)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Networks)->Iterations(kRounds)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zorvex

int main(int argc, char** argv) {
  // Both sides run on a warm heap, as in a program that keeps its tables: memory a finished
  // load frees stays in the process instead of going back to the system and being faulted in
  // again, page by page, inside the next timed load.
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  zorvex::bench::PairedReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* kind : {"access-number", "network"}) {
    const zorvex::Rounds& r = zorvex::Measured(kind);
    if (r.ratios.empty()) continue;
    char spread[160];
    std::snprintf(spread, sizeof spread, "%s; %.1f / %.1f us per file",
                  zorvex::bench::Spread(r.ratios).c_str(), zorvex::bench::Median(r.loadUs),
                  zorvex::bench::Median(r.anchorUs));
    char goal[16];
    std::snprintf(goal, sizeof goal, "<=%g", zorvex::kGoal);
    zorvex::bench::Figure(std::string("load a ") + std::to_string(zorvex::kTableBytes / 1024) +
                              " KB " + kind + " file (" + std::to_string(zorvex::kFilesPerKind) +
                              " per round)",
                          "read + descramble of the same files, same round",
                          zorvex::bench::Median(r.ratios), "x", goal, spread);
  }
  benchmark::Shutdown();
  return reporter.failed() ? 1 : 0;
}
