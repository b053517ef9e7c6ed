// The reporting half of a paired benchmark: every figure is timed beside its anchor in the
// same run, the repetitions of all sides shuffled together (Google Benchmark's random
// interleaving), and quoted as a ratio of medians with its spread.
#pragma once

#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/support/figure.h"

namespace zorvex::bench {

// Thread CPU time in seconds. Both sides of a pair are timed with it (as manual time): the
// machines are shared, and wall time also counts other people's work.
inline double CpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Collects the (manual) time per iteration of every repetition, by benchmark name.
class PairedReporter : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal: into a file or pipe, an escape sequence left before a FIGURE
  // line would hide that line from `zorvex bench`.
  PairedReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      failed_ |= run.error_occurred;
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        times_[run.run_name.function_name].push_back(run.GetAdjustedRealTime());
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  const std::vector<double>& TimesOf(const std::string& name) { return times_[name]; }
  // A benchmark stopped with an error (its results were checked and found wrong).
  bool failed() const { return failed_; }

 private:
  bool failed_ = false;
  std::map<std::string, std::vector<double>> times_;
};

// One figure (bench/support/figure.h): the ratio of the two sides' medians, with the ratio
// of their minimums (the least disturbed repetition of each side) and the sides' medians in the
// spread. lowerIsBetter: a cost ratio, subject / anchor, whose goal is a ceiling; otherwise a
// speed-up, anchor / subject, whose goal is a floor. False when a side did not run.
inline bool PrintFigure(PairedReporter& reporter, const std::string& figure,
                        const std::string& subject, const std::string& anchor,
                        const std::string& anchorText, double goal, bool lowerIsBetter) {
  const std::vector<double>& s = reporter.TimesOf(subject);
  const std::vector<double>& a = reporter.TimesOf(anchor);
  if (s.empty() || a.empty()) return false;
  auto ratio = [&](double subjectTime, double anchorTime) {
    return lowerIsBetter ? subjectTime / anchorTime : anchorTime / subjectTime;
  };
  double minimum =
      ratio(*std::min_element(s.begin(), s.end()), *std::min_element(a.begin(), a.end()));
  char spread[160];
  std::snprintf(spread, sizeof spread, "minimums %.2fx; medians %.1f / %.1f us (%zu+%zu reps)",
                minimum, Median(s), Median(a), s.size(), a.size());
  char goalText[32];
  std::snprintf(goalText, sizeof goalText, "%s%g", lowerIsBetter ? "<=" : ">=", goal);
  Figure(figure, anchorText, ratio(Median(s), Median(a)), "x", goalText, spread);
  return true;
}

// The arguments with the pairing defaults added unless given: repetitions, shuffled.
inline std::vector<char*> WithPairingDefaults(int argc, char** argv) {
  static std::string reps = "--benchmark_repetitions=15";
  static std::string shuffle = "--benchmark_enable_random_interleaving=true";
  std::vector<char*> args(argv, argv + argc);
  bool hasReps = false, hasShuffle = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    hasReps |= a.rfind("--benchmark_repetitions", 0) == 0;
    hasShuffle |= a.rfind("--benchmark_enable_random_interleaving", 0) == 0;
  }
  if (!hasReps) args.push_back(reps.data());
  if (!hasShuffle) args.push_back(shuffle.data());
  return args;
}

}  // namespace zorvex::bench
