#pragma once
// How many zones are worth keeping: each zone more lowers the total
// dispersion, and the zones are kept while every such reduction exceeds what
// a stick of the total broken at random would give.

#include <cstddef>
#include <span>
#include <vector>

namespace zonation {

struct BrokenStickRow {
  std::size_t zones = 0;  // g
  double reduction = 0;   // the total with g - 1 zones less the total with g
  double expected = 0;    // (T / n) times the sum of 1 / j for j from g - 1 to n
};

// From the heights of n merges (N = n + 1 rows, T the last height), one row
// for each g from 2 to N.
std::vector<BrokenStickRow> broken_stick(std::span<const double> heights);

// The largest g such that every reduction from 2 up to g zones exceeds its
// expectation; 1 when the first does not.
std::size_t broken_stick_zones(std::span<const BrokenStickRow> table);

}  // namespace zonation
