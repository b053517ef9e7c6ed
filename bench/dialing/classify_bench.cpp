// Classifying 10 000 international numbers against the shipped country table, side by side
// with libphonenumber finding the country code of the same numbers. Prints the ratio.
#include <benchmark/benchmark.h>
#include <phonenumbers/phonenumberutil.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/dialing.h"
#include "core/records.h"
#include "platform/host_files.h"
#include "platform/text.h"

namespace zorvex {
namespace {

constexpr int kNumbers = 10000;
const std::string kCountryTable = std::string(ZORVEX_BUILD_DIR) + "/data/country.dat";

struct Numbers {
  Numbers() {
    platform::HostFileSystem files;
    countries.Load(files, platform::Utf8ToUtf16(kCountryTable), ParseCountry);
    // "+<code>" and nine more digits, cycling through the table's countries.
    for (int i = 0; i < kNumbers; ++i) {
      const CountryRecord& country = countries[i % countries.size()];
      char national[16];
      std::snprintf(national, sizeof national, "%09d", 201000000 + i * 7919 % 700000000);
      utf8.push_back("+" + std::to_string(country.dialingCode) + national);
      utf16.push_back(platform::Utf8ToUtf16(utf8.back()));
    }
  }
  RecordTable<CountryRecord> countries;
  std::vector<std::string> utf8;
  std::vector<std::u16string> utf16;
};

Numbers& TheNumbers() {
  static Numbers numbers;
  return numbers;
}

void BM_ClassifyDestination(benchmark::State& state) {
  Numbers& n = TheNumbers();
  const std::function<void()> loaded = [] {};  // the table is in memory, as in a program
  for (auto _ : state) {
    uint64_t sum = 0;
    for (const auto& number : n.utf16) {
      sum += ClassifyDestination(number, 44, n.countries, loaded, TableErrorRule::ReturnDefault);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kNumbers);
}

void BM_LibphonenumberCountryCode(benchmark::State& state) {
  Numbers& n = TheNumbers();
  auto* util = i18n::phonenumbers::PhoneNumberUtil::GetInstance();
  i18n::phonenumbers::PhoneNumber parsed;
  for (auto _ : state) {
    uint64_t sum = 0;
    for (const auto& number : n.utf8) {
      if (util->Parse(number, "ZZ", &parsed) ==
          i18n::phonenumbers::PhoneNumberUtil::NO_PARSING_ERROR)
        sum += parsed.country_code();
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kNumbers);
}

BENCHMARK(BM_LibphonenumberCountryCode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClassifyDestination)->Unit(benchmark::kMicrosecond);

// Console output as usual, plus the CPU time per iteration of each run for the ratio (CPU
// time: the machines are shared, and the wall clock also counts other people's work).
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (run.run_type == Run::RT_Iteration) times[run.benchmark_name()] = run.GetAdjustedCPUTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

// Both must agree on every number, or the comparison means nothing.
bool SameAnswers() {
  Numbers& n = TheNumbers();
  auto* util = i18n::phonenumbers::PhoneNumberUtil::GetInstance();
  i18n::phonenumbers::PhoneNumber parsed;
  int differ = 0;
  for (int i = 0; i < kNumbers; ++i) {
    uint32_t ours = ClassifyDestination(
        n.utf16[i], 44, n.countries, [] {}, TableErrorRule::ReturnDefault);
    util->Parse(n.utf8[i], "ZZ", &parsed);
    if (ours != static_cast<uint32_t>(parsed.country_code())) ++differ;
  }
  if (differ) std::fprintf(stderr, "%d of %d numbers classified differently\n", differ, kNumbers);
  return differ == 0;
}

}  // namespace
}  // namespace zorvex

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bool same = zorvex::SameAnswers();
  zorvex::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto ours = reporter.times.find("BM_ClassifyDestination");
  auto theirs = reporter.times.find("BM_LibphonenumberCountryCode");
  if (ours != reporter.times.end() && theirs != reporter.times.end() && ours->second > 0) {
    std::printf(
        "%d numbers (CPU time): ClassifyDestination %.0f us, libphonenumber %.0f us: "
        "%.1f x faster\n",
        zorvex::kNumbers, ours->second, theirs->second, theirs->second / ours->second);
  }
  benchmark::Shutdown();
  return same ? 0 : 1;
}
