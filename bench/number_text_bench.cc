// The plotter's number text against snprintf("%.7G") on the same values.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "comparison.h"
#include "number_text.h"
#include "value_sets.h"

namespace {

// Small enough to stay in the first-level cache with its output, so that
// the conversion is what is timed.
constexpr std::size_t kValuesPerPass = 4096;

void number_text(benchmark::State& state, const std::vector<float>* values) {
  char text[cmnplot::number_text_max];
  for (auto _ : state) {
    for (float v : *values) {
      char* end = cmnplot::write_number_text(text, v);
      benchmark::DoNotOptimize(end);
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * values->size()));
}

void snprintf_7G(benchmark::State& state, const std::vector<float>* values) {
  char text[32];
  for (auto _ : state) {
    for (float v : *values) {
      int n = std::snprintf(text, sizeof text, "%.7G", static_cast<double>(v));
      benchmark::DoNotOptimize(n);
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * values->size()));
}

}  // namespace

int main(int argc, char** argv) {
  static const std::vector<float> random_bits = cmnbench::random_finite_floats(kValuesPerPass, 7);
  static const std::vector<float> measurements = cmnbench::measurement_values(kValuesPerPass, 7);
  for (auto [set, values] : {std::pair{"random_bits", &random_bits}, std::pair{"measurements", &measurements}}) {
    benchmark::RegisterBenchmark((std::string("number_text/") + set).c_str(), number_text, values)->UseRealTime();
    benchmark::RegisterBenchmark((std::string("snprintf_7G/") + set).c_str(), snprintf_7G, values)->UseRealTime();
  }
  using cmnbench::Goal;
  using cmnbench::Measure;
  return cmnbench::run_and_compare(
      argc, argv,
      {{"number text vs snprintf %.7G, random bits", "number_text/random_bits", "snprintf_7G/random_bits",
        Measure::time_per_item, Goal::faster_by, 3},
       {"number text vs snprintf %.7G, measurements", "number_text/measurements", "snprintf_7G/measurements",
        Measure::time_per_item, Goal::faster_by, 3}});
}
