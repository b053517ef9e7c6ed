// Classifying 10 000 international numbers against the shipped country table, side by side
// with libphonenumber finding the country code of the same numbers. Both sides' repetitions
// are shuffled together and timed in CPU time; before timing, every answer is checked against
// libphonenumber and against the rule written out longhand (each code as decimal text, the
// longest that begins the digits).
#include <benchmark/benchmark.h>
#include <phonenumbers/phonenumberutil.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/tables/paired_report.h"
#include "core/dialing.h"
#include "core/record_parsers.h"
#include "core/records.h"
#include "platform/base/text.h"
#include "platform/files/host_files.h"

namespace zorvex {
namespace {

constexpr int kNumbers = 10000;
constexpr uint32_t kHome = 44;
constexpr double kGoal = 100.0;  // at least a hundred times faster than libphonenumber
const std::string kCountryTable = std::string(ZORVEX_BUILD_DIR) + "/data/country.dat";

struct Numbers {
  Numbers() {
    platform::HostFileSystem files;
    countries.Load(files, platform::Utf8ToUtf16(kCountryTable));
    // "+<code>" or "00<code>" and nine more digits, cycling through the table's countries.
    for (int i = 0; i < kNumbers; ++i) {
      const CountryRecord& country = countries[i % countries.size()];
      char national[16];
      std::snprintf(national, sizeof national, "%09d", 201000000 + i * 7919 % 700000000);
      std::string digits = std::to_string(country.dialingCode) + national;
      e164.push_back("+" + digits);
      dialed.push_back(platform::Utf8ToUtf16((i % 2 ? "+" : "00") + digits));
    }
  }
  RecordTable<CountryRecord> countries;
  std::vector<std::string> e164;       // what libphonenumber parses
  std::vector<std::u16string> dialed;  // the same numbers as a user dials them
};

Numbers& TheNumbers() {
  static Numbers numbers;
  return numbers;
}

// The classification rule longhand: every row's code as text, the longest prefix, the earlier
// row on a tie; what the index must answer too.
uint32_t Longhand(const RecordTable<CountryRecord>& countries, std::u16string_view digits) {
  uint32_t best = 0;
  size_t bestLength = 0;
  for (const CountryRecord* c : countries) {
    std::u16string code = platform::Utf8ToUtf16(std::to_string(c->dialingCode));
    if (digits.starts_with(code) && code.size() > bestLength) {
      best = c->dialingCode;
      bestLength = code.size();
    }
  }
  return best;
}

void BM_ClassifyDestination(benchmark::State& state) {
  Numbers& n = TheNumbers();
  const std::function<void()> loaded = [] {};  // the table is in memory, as in a program
  for (auto _ : state) {
    double start = bench::CpuSeconds();
    uint64_t sum = 0;
    for (const auto& number : n.dialed) {
      sum += ClassifyDestination(number, kHome, n.countries, loaded, TableErrorRule::ReturnDefault);
    }
    benchmark::DoNotOptimize(sum);
    state.SetIterationTime(bench::CpuSeconds() - start);
  }
  state.SetItemsProcessed(state.iterations() * kNumbers);
}

void BM_LibphonenumberCountryCode(benchmark::State& state) {
  Numbers& n = TheNumbers();
  auto* util = i18n::phonenumbers::PhoneNumberUtil::GetInstance();
  i18n::phonenumbers::PhoneNumber parsed;
  for (auto _ : state) {
    double start = bench::CpuSeconds();
    uint64_t sum = 0;
    for (const auto& number : n.e164) {
      if (util->Parse(number, "ZZ", &parsed) ==
          i18n::phonenumbers::PhoneNumberUtil::NO_PARSING_ERROR)
        sum += parsed.country_code();
    }
    benchmark::DoNotOptimize(sum);
    state.SetIterationTime(bench::CpuSeconds() - start);
  }
  state.SetItemsProcessed(state.iterations() * kNumbers);
}

BENCHMARK(BM_LibphonenumberCountryCode)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(BM_ClassifyDestination)->Unit(benchmark::kMicrosecond)->UseManualTime();

// The comparison means something only when all three agree on every number.
bool SameAnswers() {
  Numbers& n = TheNumbers();
  auto* util = i18n::phonenumbers::PhoneNumberUtil::GetInstance();
  i18n::phonenumbers::PhoneNumber parsed;
  int differ = 0;
  for (int i = 0; i < kNumbers; ++i) {
    uint32_t ours = ClassifyDestination(
        n.dialed[i], kHome, n.countries, [] {}, TableErrorRule::ReturnDefault);
    uint32_t longhand = Longhand(n.countries, StripInternationalPrefix(n.dialed[i], kHome));
    util->Parse(n.e164[i], "ZZ", &parsed);
    if (ours != static_cast<uint32_t>(parsed.country_code()) || ours != longhand) ++differ;
  }
  std::printf("checked %d numbers against libphonenumber and the longhand rule: %d differ\n",
              kNumbers, differ);
  return differ == 0;
}

}  // namespace
}  // namespace zorvex

int main(int argc, char** argv) {
  std::vector<char*> args = zorvex::bench::WithPairingDefaults(argc, argv);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  if (!zorvex::SameAnswers()) return 1;
  zorvex::bench::PairedReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  zorvex::bench::PrintFigure(reporter, "classify 10 000 dialed numbers (speed-up)",
                             "BM_ClassifyDestination", "BM_LibphonenumberCountryCode",
                             "libphonenumber: parse + country code", zorvex::kGoal, false);
  benchmark::Shutdown();
  return reporter.failed() ? 1 : 0;
}
