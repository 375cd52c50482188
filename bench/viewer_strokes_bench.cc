// cmnview's PNG drawing of long crossing strokes at two sizes: drawn as one
// path, cairo's stroker grows with the square of the crossings; in short
// paths the cost per stroke must stay the same at four times the strokes.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/comparison.h"
#include "viewer/cairo_surface.h"

namespace {

constexpr double kPageWidth = 11;
constexpr double kPageHeight = 13;

// Random strokes across the page, the same on every run.
std::vector<cmnview::Point> crossing_points(std::int64_t strokes) {
  std::vector<cmnview::Point> points;
  std::uint32_t seed = 1;
  const auto next = [&seed](double range) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<double>(seed >> 8) / (1u << 24) * range;
  };
  for (std::int64_t i = 0; i <= strokes; ++i) points.push_back({next(kPageWidth), next(kPageHeight)});
  return points;
}

void BM_CrossingStrokesToPng(benchmark::State& state) {
  const std::vector<cmnview::Point> points = crossing_points(state.range(0));
  for (auto _ : state) {
    cmnview::CairoSurface surface({cmnview::CairoFormat::kPng, 100, 0.3});
    surface.begin_page(kPageWidth, kPageHeight);
    surface.move_to(points.front());
    for (std::size_t i = 1; i < points.size(); ++i) surface.line_to(points[i]);
    surface.end_page();
    benchmark::DoNotOptimize(surface.bytes().data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CrossingStrokesToPng)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return cmnbench::run_and_compare(
      argc, argv,
      {{"crossing strokes to PNG, cost per stroke at 20000 against 5000", "BM_CrossingStrokesToPng/20000",
        "BM_CrossingStrokesToPng/5000", cmnbench::Measure::time_per_item, cmnbench::Goal::within, 2}});
}
