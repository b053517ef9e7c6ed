// How a benchmark declares a figure to `zorvex bench`: one line on stdout,
//   FIGURE<TAB>name<TAB>anchor<TAB>value<TAB>unit<TAB>goal<TAB>spread
// where goal is "<=N" or ">=N" in the same unit as value (unit "x" for a ratio to the anchor,
// "ms" for a duration). The harness collects these lines from every benchmark program and
// judges each value against its goal; the benchmark itself only measures.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace zorvex::bench {

// Prints one figure line. spread says how the value varied (e.g. "min 1.2 / max 1.9").
inline void Figure(const std::string& name, const std::string& anchor, double value,
                   const std::string& unit, const std::string& goal, const std::string& spread) {
  std::printf("FIGURE\t%s\t%s\t%.3f\t%s\t%s\t%s\n", name.c_str(), anchor.c_str(), value,
              unit.c_str(), goal.c_str(), spread.c_str());
  std::fflush(stdout);
}

// The median of samples (by copy: callers keep their order).
inline double Median(std::vector<double> samples) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  size_t mid = samples.size() / 2;
  return samples.size() % 2 ? samples[mid] : (samples[mid - 1] + samples[mid]) / 2;
}

// "min A / max B" of samples, with the given printf precision.
inline std::string Spread(const std::vector<double>& samples, const char* format = "%.2f") {
  if (samples.empty()) return "no samples";
  auto [lo, hi] = std::minmax_element(samples.begin(), samples.end());
  char text[96];
  std::string f = std::string("min ") + format + " / max " + format + " (n=%zu)";
  std::snprintf(text, sizeof text, f.c_str(), *lo, *hi, samples.size());
  return text;
}

}  // namespace zorvex::bench
