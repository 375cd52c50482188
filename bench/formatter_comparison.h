#pragma once
// One number formatter against snprintf with a format on the same values:
// random finite bit patterns and measurement-like values, per item.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "bench/comparison.h"
#include "bench/value_sets.h"

namespace cmnbench {

// Small enough to stay in the first-level cache with its output, so that
// the conversion is what is timed.
constexpr std::size_t kValuesPerPass = 4096;

// `format_one(float)` formats one value into memory of its own and returns
// something that depends on the text, so that no work is optimised away.
template <class FormatOne>
int compare_with_snprintf(int argc, char** argv, const std::string& name, FormatOne format_one,
                          const char* snprintf_format, double times_faster) {
  static const std::vector<float> random_bits = random_finite_floats(kValuesPerPass, 7);
  static const std::vector<float> measurements = measurement_values(kValuesPerPass, 7);
  const std::string baseline = std::string("snprintf ") + snprintf_format;
  std::vector<Comparison> comparisons;
  for (auto [set, values] : {std::pair{"random_bits", &random_bits}, std::pair{"measurements", &measurements}}) {
    const std::string candidate_name = name + "/" + set;
    const std::string baseline_name = "snprintf/" + std::string(set);
    benchmark::RegisterBenchmark(candidate_name.c_str(), [values, format_one](benchmark::State& state) {
      for (auto _ : state) {
        for (float v : *values) {
          benchmark::DoNotOptimize(format_one(v));
          benchmark::ClobberMemory();
        }
      }
      state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * values->size()));
    })->UseRealTime();
    benchmark::RegisterBenchmark(baseline_name.c_str(), [values, snprintf_format](benchmark::State& state) {
      char text[32];
      for (auto _ : state) {
        for (float v : *values) {
          benchmark::DoNotOptimize(std::snprintf(text, sizeof text, snprintf_format, static_cast<double>(v)));
          benchmark::ClobberMemory();
        }
      }
      state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * values->size()));
    })->UseRealTime();
    comparisons.push_back({name + " vs " + baseline + ", " + set, candidate_name, baseline_name, Measure::time_per_item,
                           Goal::faster_by, times_faster});
  }
  return run_and_compare(argc, argv, comparisons);
}

}  // namespace cmnbench
