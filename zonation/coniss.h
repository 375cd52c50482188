#pragma once
// Constrained incremental sum-of-squares clustering of rows in depth order.
//
// Every row starts as a zone of its own. Repeatedly, of all pairs of adjacent
// zones the pair whose merge raises the total dispersion least is merged;
// a zone's dispersion is the sum of the Euclidean distances between all pairs
// of its rows divided by the number of its rows, the total is the sum over
// the zones. On a tie the upper pair merges first. The heights are the total
// dispersion after each merge.
//
// Zones are runs of rows, so the distances between two adjacent zones are
// known by one sum, kept per pair of neighbours; a merge needs only the sums
// between the merged pair and the zone beyond each of them. Every pair of rows
// is summed at most once, and no table of all the distances is held: the
// memory is the matrix and a few numbers per row.

#include <array>
#include <cstddef>
#include <stdexcept>
#include <vector>

#include "zonation/matrix.h"

namespace zonation {

// Beyond this, coniss() refuses before any work.
inline constexpr std::size_t kMemoryLimitBytes = 400'000'000;

// The bytes the clustering of a rows-by-columns matrix takes: the matrix and
// what coniss() holds beside it.
std::size_t coniss_memory_bytes(std::size_t rows, std::size_t columns);

class SizeError : public std::length_error {
 public:
  using std::length_error::length_error;
};

// Throws SizeError, naming the bytes needed and the limit, for a matrix too
// large.
void check_coniss_size(std::size_t rows, std::size_t columns);

struct ConissResult {
  // Merge k joins the two zones of a pair, the upper first, each named as an
  // R hclust merge names it: -(r + 1) for the single row r (counted from 0),
  // j + 1 for the zone made by merge j.
  std::vector<std::array<long, 2>> merges;
  std::vector<double> heights;
  // Merge k's lower zone begins at row splits[k].
  std::vector<std::size_t> splits;
};

// Throws SizeError before any work for a matrix too large, CellError for a
// value that is not finite.
ConissResult coniss(const Matrix& matrix);

// The first row of each zone when the rows are cut into `zones` zones (the
// last zones - 1 merges undone), from the top: 0 first. `zones` runs from 1
// to the number of rows; throws std::out_of_range beyond.
std::vector<std::size_t> zone_starts(const ConissResult& result, std::size_t zones);

}  // namespace zonation
