#include "zonation/broken_stick.h"

namespace zonation {

std::vector<BrokenStickRow> broken_stick(std::span<const double> heights) {
  const std::size_t n = heights.size();
  std::vector<BrokenStickRow> table;
  if (n == 0) return table;
  const double total = heights[n - 1];
  // With g zones, n - g + 1 merges are made; all N = n + 1 rows apart hold 0.
  auto total_with = [&](std::size_t g) { return g == n + 1 ? 0.0 : heights[n - g]; };
  // sums[g] is the sum of 1 / j for j from g - 1 to n, the small terms first.
  std::vector<double> sums(n + 2, 0.0);
  for (std::size_t g = n + 1; g >= 2; --g) {
    sums[g] = (g == n + 1 ? 0.0 : sums[g + 1]) + 1.0 / static_cast<double>(g - 1);
  }
  table.reserve(n);
  for (std::size_t g = 2; g <= n + 1; ++g) {
    table.push_back({g, total_with(g - 1) - total_with(g), total / static_cast<double>(n) * sums[g]});
  }
  return table;
}

std::size_t broken_stick_zones(std::span<const BrokenStickRow> table) {
  std::size_t zones = 1;
  for (const BrokenStickRow& row : table) {
    if (!(row.reduction > row.expected)) break;
    zones = row.zones;
  }
  return zones;
}

}  // namespace zonation
