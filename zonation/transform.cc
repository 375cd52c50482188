/*
 * Turns names into transforms and back, and applies a transform in place, column by column. Each
 * column is checked in full before any of its values change, but a throw leaves the columns before
 * it transformed.
 */
#include "zonation/transform.h"

#include <cmath>
#include <string>

namespace zonation {

std::optional<Transform> transform_named(std::string_view name) {
  // Matching goes through transform_name, so the spellings live there alone; a new transform must
  // also join this list to be found.
  for (Transform t : {Transform::none, Transform::sqrt, Transform::scale}) {
    if (transform_name(t) == name) return t;
  }
  return std::nullopt;
}

std::string_view transform_name(Transform transform) {
  switch (transform) {
    case Transform::none: return "none";
    case Transform::sqrt: return "sqrt";
    case Transform::scale: return "scale";
  }
  return "none";
}

std::vector<std::size_t> apply_transform(Matrix& matrix, Transform transform) {
  std::vector<std::size_t> constant;
  const std::size_t n = matrix.rows;
  for (std::size_t c = 0; c < matrix.columns; ++c) {
    double* x = matrix.values.data() + c * n;
    for (std::size_t r = 0; r < n; ++r) {
      if (!std::isfinite(x[r])) throw CellError(r, c, "not a finite number");
      if (transform == Transform::sqrt && x[r] < 0) {
        throw CellError(r, c, "a negative value has no square root");
      }
    }
    if (transform == Transform::sqrt) {
      for (std::size_t r = 0; r < n; ++r) x[r] = std::sqrt(x[r]);
    } else if (transform == Transform::scale) {
      // Equal values are looked for as such: their computed mean may differ
      // from them in the last bit, and dividing that by a standard deviation
      // of the same size would make noise of it.
      bool all_equal = true;
      // With one row or none nothing is compared and the column counts as constant, so n - 1 below
      // is at least 1.
      for (std::size_t r = 1; r < n; ++r) all_equal = all_equal && x[r] == x[0];
      if (all_equal) {
        for (std::size_t r = 0; r < n; ++r) x[r] = 0;
        constant.push_back(c);
        continue;
      }
      double sum = 0;
      for (std::size_t r = 0; r < n; ++r) sum += x[r];
      const double mean = sum / static_cast<double>(n);
      double squares = 0;
      for (std::size_t r = 0; r < n; ++r) {
        x[r] -= mean;
        squares += x[r] * x[r];
      }
      // For 1, 1, 1, 9, 9, 9 the mean is 5, `squares` comes to 96 and sd is sqrt(96 / 5), about
      // 4.38.
      const double sd = std::sqrt(squares / static_cast<double>(n - 1));
      for (std::size_t r = 0; r < n; ++r) x[r] /= sd;
    }
  }
  return constant;
}

}  // namespace zonation
