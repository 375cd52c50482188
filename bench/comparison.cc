/*
 * Runs the benchmarks through a console reporter that also stores one pair of rates per benchmark
 * name. The library hands finished runs to ReportRuns, which fills the map; Finalize then looks up
 * both names of each comparison and prints ratio and verdict. The verdict is text only: a missed
 * target leaves the exit status at 0.
 */
#include "bench/comparison.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <map>

namespace cmnbench {

namespace {

struct Figure {
  double items_per_second = 0;
  double bytes_per_second = 0;
  bool from_median = false;
};

// A counter that the run does not carry reads as 0.
double counter(const benchmark::BenchmarkReporter::Run& run, const char* name) {
  auto found = run.counters.find(name);
  return found == run.counters.end() ? 0 : static_cast<double>(found->second);
}

// The table as usual; beside it, per benchmark, the median of the
// repetitions when there are some, else its one run.
class ComparingReporter : public benchmark::ConsoleReporter {
 public:
  // Keeps a reference to the list, which must outlive the reporter.
  explicit ComparingReporter(const std::vector<Comparison>& comparisons)
      : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular), comparisons_(comparisons) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // A failed run stores nothing, so its comparison can end as "not run".
      if (run.error_occurred) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Aggregate && !median) continue;
      // Named without the time-type suffix that UseRealTime adds.
      std::string name = run.run_name.function_name;
      // Gives names such as "write_float/0", the form in which comparisons must spell them.
      if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
      Figure& figure = figures_[name];
      // Single repetitions overwrite one another until the median arrives; after that only another
      // median may replace it.
      if (figure.from_median && !median) continue;
      figure = {counter(run, "items_per_second"), counter(run, "bytes_per_second"), median};
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n");
    for (const Comparison& c : comparisons_) print(c);
    std::fflush(stdout);
  }

 private:
  void print(const Comparison& c) const {
    auto candidate = figures_.find(c.candidate);
    auto baseline = figures_.find(c.baseline);
    if (candidate == figures_.end() || baseline == figures_.end()) {
      // Filtered out or failed: no figure rather than a made-up one.
      std::printf("%s: not run\n", c.title.c_str());
      return;
    }
    double mine;
    double theirs;
    double slowdown;  // candidate's cost over the baseline's
    if (c.measure == Measure::time_per_item) {
      // Turns a rate into nanoseconds per item: 50 million items per second become 20 ns.
      mine = 1e9 / candidate->second.items_per_second;
      theirs = 1e9 / baseline->second.items_per_second;
      slowdown = mine / theirs;
      std::printf("%s: %.2f ns against %.2f ns per value", c.title.c_str(), mine, theirs);
    } else {
      mine = candidate->second.bytes_per_second / 1e6;
      theirs = baseline->second.bytes_per_second / 1e6;
      // Inverted against the time branch, because a higher rate means a lower cost; slowdown above
      // 1 means a slower candidate in both.
      slowdown = theirs / mine;
      std::printf("%s: %.0f against %.0f MB/s (10^6 bytes)", c.title.c_str(), mine, theirs);
    }
    bool met;
    if (c.goal == Goal::faster_by) {
      // A slowdown of 0.25 is 4 times faster and meets a target of 3.
      met = 1 / slowdown >= c.target;
      std::printf(", %.2fx faster (target at least %.0fx): %s\n", 1 / slowdown, c.target, met ? "met" : "MISSED");
    } else {
      met = slowdown <= c.target;
      std::printf(", %.2fx the cost (target within %.0fx): %s\n", slowdown, c.target, met ? "met" : "MISSED");
    }
  }

  const std::vector<Comparison>& comparisons_;
  std::map<std::string, Figure> figures_;
};

}  // namespace

int run_and_compare(int argc, char** argv, const std::vector<Comparison>& comparisons) {
  benchmark::Initialize(&argc, argv);
  // Initialize has already taken out the flags it knows, so whatever is left is an error.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  ComparingReporter reporter(comparisons);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace cmnbench
