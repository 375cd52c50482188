/*
 * Chains the transform, the clustering and the choice of zones, each step feeding the next, and
 * turns zone starts into depths.
 */
#include "zonation/zones.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace zonation {

Zonation zonate(Matrix values, Transform transform, std::optional<std::size_t> zones) {
  check_coniss_size(values.rows, values.columns);
  // The upper limit never falls below 1, so an empty matrix still admits a request for one zone.
  if (zones && (*zones < 1 || *zones > std::max<std::size_t>(values.rows, 1))) {
    throw std::out_of_range(std::to_string(*zones) + " zones asked of " + std::to_string(values.rows) + " rows");
  }
  Zonation z;
  z.constant_columns = apply_transform(values, transform);
  z.tree = coniss(values);
  z.broken_stick = broken_stick(z.tree.heights);
  z.zones = zones ? *zones : broken_stick_zones(z.broken_stick);
  if (values.rows > 0) z.starts = zone_starts(z.tree, z.zones);
  return z;
}

std::vector<double> zone_bounds(std::span<const double> depths, std::span<const std::size_t> starts) {
  std::vector<double> bounds;
  if (depths.empty()) return bounds;
  bounds.push_back(depths.front());
  // Skips the first zone: it begins at row 0, which has no row above to average with.
  for (std::size_t k = 1; k < starts.size(); ++k) {
    const std::size_t s = starts[k];
    bounds.push_back((depths[s - 1] + depths[s]) / 2);
  }
  bounds.push_back(depths.back());
  return bounds;
}

}  // namespace zonation
