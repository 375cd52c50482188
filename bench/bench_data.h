#pragma once
// The inputs of the whole-program runs: data sets of any size and strat files.

#include <string>

namespace cmnbench {

// A data set of `rows` rows and `columns` columns of measurement-like values,
// one qualifier in ten set. Row r (from 0) has the position number 10 * r
// in characters 5 to 8 of its identifier, wrapping at 10000.
std::string bench_data_set(int rows, int columns);

// `count` contiguous strata dividing the positions from `first` to `last`.
std::string bench_strat_file(int count, int first, int last);

}  // namespace cmnbench
