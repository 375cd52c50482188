// cmnview's SVG of the largest plot (200 rows, 32 columns, 50 strata on a
// page of 32 by 20 inches, as bench/pipeline draws it): the pen moves are
// recorded once, then replayed into the own SVG surface and into cairo's,
// so that only the writing of the file is timed.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_data.h"
#include "bench/comparison.h"
#include "interchange/plot_road.h"
#include "viewer/cairo_surface.h"
#include "viewer/renderer.h"
#include "viewer/svg_surface.h"

namespace {

namespace fs = std::filesystem;
using cmnview::Point;

// Given to both surfaces, so that they draw the same strokes.
constexpr double kPenWidthMm = 0.3;

// One page as its size and an ordered list of pen moves. Order matters: a line starts wherever the
// previous move ended.
struct Drawing {
  struct Move {
    bool line;
    Point to;
  };
  double width = 0;
  double height = 0;
  std::vector<Move> moves;
};

// Stands in for a real surface while the plot is rendered and notes each call instead of drawing.
// It writes into the caller's Drawing, which must outlive it.
class RecordingSurface : public cmnview::DrawingSurface {
 public:
  explicit RecordingSurface(Drawing& into) : into_(into) {}
  void begin_page(double w, double h) override { into_.width = w, into_.height = h; }
  void move_to(Point p) override { into_.moves.push_back({false, p}); }
  void line_to(Point p) override { into_.moves.push_back({true, p}); }
  void end_page() override {}

 private:
  Drawing& into_;
};

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  // Flushing before the test brings out errors that would otherwise stay hidden in the stream's
  // buffer.
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

// Makes the drawing on the first call and returns the same one afterwards. The inputs go through
// the whole plot road in a temporary folder, and the resulting plot file is rendered into the
// recorder.
const Drawing& largest_plot() {
  static const Drawing drawing = [] {
    std::string pattern = (fs::temp_directory_path() / "cmn-svg-bench.XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    const fs::path folder = pattern;
    write_file(folder / "PLOT.SET", cmnbench::bench_data_set(200, 32));
    // The strata reach 1990 because the last of 200 rows, number 199, has position 10 * 199.
    write_file(folder / "PLOT.STR", cmnbench::bench_strat_file(50, 0, 1990));
    cmndata::RoadRequest request;
    request.data_set = (folder / "PLOT.SET").string();
    request.strat_file = (folder / "PLOT.STR").string();
    request.page_width = 32;
    request.page_height = 20;
    request.format = cmnview::OutputFormat::kHpgl;
    request.output_folder = folder.string();
    request.keep = true;
    const cmndata::RoadResult road = cmndata::plot_road(request);
    if (!road.ok()) throw std::runtime_error(road.message);
    std::ifstream in(folder / "PLOT.PLT", std::ios::binary);
    const std::string plot_file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The plot file is already in memory, so the folder can go before parsing and rendering.
    fs::remove_all(folder);
    Drawing d;
    RecordingSurface recorder(d);
    cmnview::render_plot(cmnview::parse_plot_file(plot_file, "PLOT.PLT"), cmnview::StrokeFont(), recorder);
    return d;
  }();
  return drawing;
}

// Sends the recorded calls to a surface in their original order. The page must be ended before
// bytes() is taken, so that the finished document is what gets counted.
template <typename Surface>
void replay(benchmark::State& state, Surface& surface) {
  const Drawing& d = largest_plot();
  surface.begin_page(d.width, d.height);
  for (const Drawing::Move& m : d.moves) m.line ? surface.line_to(m.to) : surface.move_to(m.to);
  surface.end_page();
  benchmark::DoNotOptimize(surface.bytes().data());
  // Sets the output size beside the time; each iteration stores the same drawing's size again.
  state.counters["bytes"] = static_cast<double>(surface.bytes().size());
}

void BM_OwnSvg(benchmark::State& state) {
  for (auto _ : state) {
    // A fresh surface per iteration keeps one document's output from running into the next; its
    // construction is timed too.
    cmnview::SvgSurface surface(kPenWidthMm);
    replay(state, surface);
  }
  // Items are pen moves, not documents. Both benchmarks replay the same list, so the ratio per
  // move is also the ratio per file.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(largest_plot().moves.size()));
}
BENCHMARK(BM_OwnSvg)->Unit(benchmark::kMillisecond);

void BM_CairoSvg(benchmark::State& state) {
  for (auto _ : state) {
    cmnview::CairoSurface surface({cmnview::CairoFormat::kSvg, 100, kPenWidthMm});
    replay(state, surface);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(largest_plot().moves.size()));
}
BENCHMARK(BM_CairoSvg)->Unit(benchmark::kMillisecond);

}  // namespace

// A target of 3 asks the own surface to take at most a third of cairo's time per move.
int main(int argc, char** argv) {
  return cmnbench::run_and_compare(argc, argv,
                                   {{"the largest plot to SVG, own surface against cairo, per pen move", "BM_OwnSvg",
                                     "BM_CairoSvg", cmnbench::Measure::time_per_item, cmnbench::Goal::faster_by, 3}});
}
