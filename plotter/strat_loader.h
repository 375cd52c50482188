#pragma once
// Reading the strat file: named intervals of position numbers, each a record
// of a name, a start and an end. Read whole before any stratum is drawn, so
// that a strat file that cannot be read adds nothing to the plot.

#include <array>
#include <cstdint>
#include <string>

#include "plotter/text_reader.h"

namespace cmnplot {

constexpr int kMaxStrata = 50;

// Indexes run from 1, entry k holding record k; entry 0 is never used.
struct StrataData {
  std::int16_t stratum_count = 0;
  std::array<std::string, kMaxStrata + 1> stratum_names{};
  std::array<float, kMaxStrata + 1> stratum_start{};
  std::array<float, kMaxStrata + 1> stratum_end{};
};

// Reads records up to the end of the data. Stops with "Input past end" for a
// record cut short, "Overflow" for a number beyond single precision and
// "Subscript out of range" for a record past the 50th; every stop names the
// file, the line and the record.
void load_strata(TextFile& file, StrataData& strata);

}  // namespace cmnplot
