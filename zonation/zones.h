#pragma once
// The whole road from values to zones in one call: the transform, the
// clustering, the broken stick (or the number asked for), and where each
// zone begins and ends in depth.

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "zonation/broken_stick.h"
#include "zonation/coniss.h"
#include "zonation/matrix.h"
#include "zonation/transform.h"

namespace zonation {

struct Zonation {
  ConissResult tree;
  std::vector<BrokenStickRow> broken_stick;
  std::size_t zones = 1;
  std::vector<std::size_t> starts;            // each zone's first row, from the top
  std::vector<std::size_t> constant_columns;  // set to 0 by `scale`
};

// `values` is taken by value: the transform works on it. `zones`, when given,
// overrides the broken stick; throws std::out_of_range unless it lies from 1
// to the number of rows. Throws SizeError before any work for a matrix too
// large, CellError for a value that cannot be used.
Zonation zonate(Matrix values, Transform transform, std::optional<std::size_t> zones = std::nullopt);

// The zones' bounds in depth: the first depth, then midway between the last
// row of each zone and the first of the next, then the last depth; one more
// than there are zones. `depths` holds one per row.
std::vector<double> zone_bounds(std::span<const double> depths, std::span<const std::size_t> starts);

}  // namespace zonation
