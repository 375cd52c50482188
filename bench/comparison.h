#pragma once
// Runs the registered benchmarks and then sets each measured path against
// its baseline from the same run, as a ratio with the target beside it.

#include <string>
#include <vector>

namespace cmnbench {

enum class Measure {
  time_per_item,     // from items_per_second: lower is better
  bytes_per_second,  // higher is better
};

enum class Goal {
  faster_by,  // the candidate at least `target` times faster than the baseline
  within,     // the candidate at most `target` times slower than the baseline
};

struct Comparison {
  std::string title;
  std::string candidate;  // benchmark names, arguments included
  std::string baseline;
  Measure measure;
  Goal goal;
  double target;
};

// What main does: benchmark flags, the runs, the ordinary table, then one
// line per comparison. Returns main's status.
int run_and_compare(int argc, char** argv, const std::vector<Comparison>& comparisons);

}  // namespace cmnbench
