// The value field of the communications file against snprintf("%.1E") on the
// same values, which does not even round the way the field must.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "comparison.h"
#include "value_field.h"
#include "value_sets.h"

namespace {

// Small enough to stay in the first-level cache with its output, so that
// the conversion is what is timed.
constexpr std::size_t kValuesPerPass = 4096;

void value_field(benchmark::State& state, const std::vector<float>* values) {
  char field[cmnmake::kValueFieldWidth];
  for (auto _ : state) {
    for (float v : *values) {
      cmnmake::write_value_field(v, field);
      benchmark::DoNotOptimize(field);
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * values->size()));
}

void snprintf_1E(benchmark::State& state, const std::vector<float>* values) {
  char text[32];
  for (auto _ : state) {
    for (float v : *values) {
      std::snprintf(text, sizeof text, "%.1E", static_cast<double>(v));
      benchmark::DoNotOptimize(text);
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
    benchmark::RegisterBenchmark((std::string("value_field/") + set).c_str(), value_field, values)->UseRealTime();
    benchmark::RegisterBenchmark((std::string("snprintf_1E/") + set).c_str(), snprintf_1E, values)->UseRealTime();
  }
  using cmnbench::Goal;
  using cmnbench::Measure;
  return cmnbench::run_and_compare(
      argc, argv,
      {{"value field vs snprintf %.1E, random bits", "value_field/random_bits", "snprintf_1E/random_bits",
        Measure::time_per_item, Goal::faster_by, 4},
       {"value field vs snprintf %.1E, measurements", "value_field/measurements", "snprintf_1E/measurements",
        Measure::time_per_item, Goal::faster_by, 4}});
}
