// The road of one data set in one process against the three programs run
// one after the other, as a script does it: the sample with its strat file,
// per format. Each iteration makes the drawing once; the ratio of the two
// times is what one process saves per file. Then many files at once through
// the worker pool, one worker against one per core.
//
//   bench_plot_road --benchmark_filter=...

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/failure.h"
#include "common/worker_pool.h"
#include "interchange/plot_road.h"

namespace {

namespace fs = std::filesystem;
using cmnview::OutputFormat;

const std::string kSamples = SAMPLES_DIR;

struct Folder {
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "cmn-road-bench.XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    path = pattern;
  }
  ~Folder() { fs::remove_all(path); }
  fs::path path;
};

// Runs a program in `dir` with `input` as standard input and its output
// thrown away, as a shell would; false when it did not exit with 0.
bool run_in(const fs::path& dir, const std::string& program, const std::vector<std::string>& args,
            const fs::path& input) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    const int in = ::open(input.empty() ? "/dev/null" : input.c_str(), O_RDONLY);
    const int out = ::open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0 || ::chdir(dir.c_str()) != 0) ::_exit(127);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(out, 2);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void write_text(const fs::path& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) throw std::runtime_error("cannot write " + path.string());
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

void BM_PlotRoad(benchmark::State& state, OutputFormat format) {
  const Folder out;
  const cmnview::StrokeFont font;
  cmndata::RoadRequest request;
  request.data_set = kSamples + "/CORE.SET";
  request.strat_file = kSamples + "/CORE.STR";
  request.format = format;
  request.output_folder = out.path.string();
  for (auto _ : state) {
    const cmndata::RoadResult result = cmndata::plot_road(request, font);
    if (!result.ok()) {
      state.SkipWithError(result.message.c_str());
      break;
    }
  }
}

void BM_ThreePrograms(benchmark::State& state, OutputFormat format) {
  const Folder out;
  const std::string name(cmnview::format_name(format));
  const fs::path blank = out.path / "blank.answers";
  const fs::path plot_answers = out.path / "plot.answers";
  write_text(blank, "\n\n");
  write_text(plot_answers, "CORE.CMN\n" + kSamples + "/CORE.STR\nCORE.PLT\n10,12\n");
  for (auto _ : state) {
    const bool ok = run_in(out.path, CMNMAKE_PATH, {kSamples + "/CORE.SET,CORE.CMN"}, blank) &&
                    run_in(out.path, CMNPLOT_PATH, {}, plot_answers) &&
                    run_in(out.path, CMNVIEW_PATH, {"-f", name, "-o", "CORE." + name, "CORE.PLT"}, {});
    if (!ok) {
      state.SkipWithError("a program failed");
      break;
    }
    fs::remove(out.path / "CORE.CMN");
    fs::remove(out.path / "CORE.PLT");
  }
}

// 64 copies of the sample to PDF per iteration, on state.range(0) workers
// (0: one per core); the time per file is the iteration's over 64.
void BM_PlotRoadPool(benchmark::State& state) {
  constexpr int kFiles = 64;
  const Folder in;
  const Folder out;
  std::vector<std::string> inputs;
  for (int i = 0; i < kFiles; ++i) {
    const fs::path copy = in.path / ("CORE" + std::to_string(i) + ".SET");
    fs::copy_file(kSamples + "/CORE.SET", copy);
    inputs.push_back(copy.string());
  }
  const cmnview::StrokeFont font;
  cmn::PoolOptions options;
  options.workers = static_cast<unsigned>(state.range(0));
  for (auto _ : state) {
    const cmn::PoolResult result = cmn::run_pool(
        inputs.size(),
        [&](std::size_t i, unsigned) {
          cmndata::RoadRequest request;
          request.data_set = inputs[i];
          request.strat_file = kSamples + "/CORE.STR";
          request.format = OutputFormat::kPdf;
          request.output_folder = out.path.string();
          const cmndata::RoadResult road = cmndata::plot_road(request, font);
          if (!road.ok()) throw cmn::Failure(road.message);
          return cmn::JobOutput{};
        },
        options);
    if (result.succeeded != inputs.size()) {
      state.SkipWithError("a road failed");
      break;
    }
  }
  state.counters["cores"] = cmn::core_count();
  state.SetItemsProcessed(state.iterations() * kFiles);
}

BENCHMARK(BM_PlotRoadPool)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_CAPTURE(BM_PlotRoad, svg, OutputFormat::kSvg)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ThreePrograms, svg, OutputFormat::kSvg)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PlotRoad, pdf, OutputFormat::kPdf)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ThreePrograms, pdf, OutputFormat::kPdf)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PlotRoad, png, OutputFormat::kPng)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ThreePrograms, png, OutputFormat::kPng)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PlotRoad, hpgl, OutputFormat::kHpgl)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ThreePrograms, hpgl, OutputFormat::kHpgl)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
