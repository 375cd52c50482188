// The worker pool of the many-file commands on a job that only computes: files per second at -j 1 and up to one worker
// per core, side by side, so the speed-up is the ratio of two lines of one run.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "common/worker_pool.h"

namespace {

constexpr int kFiles = 512;

// About a tenth of a millisecond of arithmetic that the compiler cannot fold.
std::uint64_t busy_work(std::uint64_t seed) {
  std::uint64_t x = seed | 1;
  for (int i = 0; i < 200'000; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
  }
  return x;
}

void pool(benchmark::State& state) {
  cmn::PoolOptions options;
  options.workers = static_cast<unsigned>(state.range(0));
  for (auto _ : state) {
    const cmn::PoolResult result = cmn::run_pool(
        kFiles,
        [](std::size_t index, unsigned) {
          benchmark::DoNotOptimize(busy_work(index));
          return cmn::JobOutput{};
        },
        options);
    if (result.succeeded != kFiles) state.SkipWithError("a job did not finish");
  }
  state.SetItemsProcessed(state.iterations() * kFiles);
  state.counters["workers"] = static_cast<double>(options.workers);
}

void worker_counts(benchmark::internal::Benchmark* b) {
  const int cores = static_cast<int>(cmn::core_count());
  for (int n = 1; n < cores; n *= 2) b->Arg(n);
  b->Arg(cores);
}

BENCHMARK(pool)->Apply(worker_counts)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
