// cmndata's float text (shortest digits by the dragonbox library, checked
// for the double road) against the standard library's shortest to_chars,
// and its reader against from_chars, on measured-looking values and on
// floats drawn from the whole finite range.

#include <benchmark/benchmark.h>
#include <dragonbox/dragonbox.h>

#include <charconv>
#include <string>
#include <vector>

#include "bench/comparison.h"
#include "bench/value_sets.h"
#include "interchange/float_text.h"

namespace {

constexpr std::size_t kCount = 1 << 16;

// Both sets are built on first use and then shared by reference, so the benchmarks compare on
// identical floats. The argument is the benchmark's Arg: 0 picks the measured values, anything
// else the random ones.
const std::vector<float>& values(int set) {
  static const std::vector<float> measured = cmnbench::measurement_values(kCount, 7);
  static const std::vector<float> any = cmnbench::random_finite_floats(kCount, 7);
  return set == 0 ? measured : any;
}

// Fills a set's strings on the first request and keeps them, so both readers parse the same text,
// the one cmndata itself writes. The set indexes an array of two and must be 0 or 1.
const std::vector<std::string>& texts(int set) {
  static std::vector<std::string> t[2];
  if (t[set].empty()) {
    for (float v : values(set)) {
      char out[cmndata::kFloatTextMax];
      // The result of write_float tells the string where the text in the buffer stops, so no
      // terminator is needed.
      t[set].emplace_back(out, cmndata::write_float(v, out));
    }
  }
  return t[set];
}

void write_float(benchmark::State& state) {
  const auto& v = values(static_cast<int>(state.range(0)));
  char out[cmndata::kFloatTextMax];
  for (auto _ : state) {
    // The cmndata qualifier is needed: a plain write_float here would name this benchmark
    // function. Passing on the result keeps the compiler from dropping the call.
    for (float x : v) benchmark::DoNotOptimize(cmndata::write_float(x, out));
  }
  // Items are floats, 65536 per iteration, which makes the reported rate comparable between
  // benchmarks.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * v.size()));
}

void to_chars_shortest(benchmark::State& state) {
  const auto& v = values(static_cast<int>(state.range(0)));
  char out[64];
  for (auto _ : state) {
    // Without a precision argument, to_chars picks the shortest text that reads back as the same
    // float.
    for (float x : v) benchmark::DoNotOptimize(std::to_chars(out, out + sizeof out, x).ptr);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * v.size()));
}

// What a writer built on to_chars would need to do as well: read the text
// back as double and see that it rounds to the same float.
void to_chars_checked(benchmark::State& state) {
  const auto& v = values(static_cast<int>(state.range(0)));
  char out[64];
  for (auto _ : state) {
    for (float x : v) {
      char* end = std::to_chars(out, out + sizeof out, x).ptr;
      double back = 0;
      std::from_chars(out, end, back);
      // The cast is the second rounding, from double to float; the comparison uses its result, so
      // neither conversion can be optimised away.
      benchmark::DoNotOptimize(static_cast<float>(back) == x);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * v.size()));
}

void dragonbox_digits(benchmark::State& state) {
  const auto& v = values(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    for (float x : v) {
      // Dragonbox's to_decimal requires a nonzero finite input, and the measured set contains
      // zeros, so these are skipped.
      if (x != 0) benchmark::DoNotOptimize(jkj::dragonbox::to_decimal(x).significand);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * v.size()));
}

void parse_float(benchmark::State& state) {
  const auto& t = texts(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    for (const std::string& s : t) benchmark::DoNotOptimize(cmndata::parse_float(s));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * t.size()));
}

void from_chars_float(benchmark::State& state) {
  const auto& t = texts(static_cast<int>(state.range(0)));
  float x = 0;
  for (auto _ : state) {
    // Only the end pointer is consumed; x is overwritten by each parse.
    for (const std::string& s : t) benchmark::DoNotOptimize(std::from_chars(s.data(), s.data() + s.size(), x).ptr);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * t.size()));
}

// Each Arg becomes a name suffix, as in write_float/0. The comparisons in main find their runs by
// these names, so a renamed function or changed argument must be changed there too.
BENCHMARK(write_float)->Arg(0)->Arg(1);
BENCHMARK(to_chars_shortest)->Arg(0)->Arg(1);
BENCHMARK(to_chars_checked)->Arg(0)->Arg(1);
BENCHMARK(dragonbox_digits)->Arg(0)->Arg(1);
BENCHMARK(parse_float)->Arg(0)->Arg(1);
BENCHMARK(from_chars_float)->Arg(0)->Arg(1);

}  // namespace

int main(int argc, char** argv) {
  using cmnbench::Goal;
  using cmnbench::Measure;
  // A faster_by target of 1 asks for no more time per float than the baseline; within 1.1 allows a
  // tenth more.
  return cmnbench::run_and_compare(argc, argv,
                                   {{"float text, measured values, against to_chars with the double road checked",
                                     "write_float/0", "to_chars_checked/0", Measure::time_per_item, Goal::faster_by, 1},
                                    {"float text, any floats, against to_chars with the double road checked",
                                     "write_float/1", "to_chars_checked/1", Measure::time_per_item, Goal::faster_by, 1},
                                    {"float text, measured values, against to_chars alone", "write_float/0",
                                     "to_chars_shortest/0", Measure::time_per_item, Goal::within, 1.1},
                                    {"float reader against from_chars", "parse_float/0", "from_chars_float/0",
                                     Measure::time_per_item, Goal::within, 1.2}});
}
