#pragma once
// What is done to the values before the distances are taken.

#include <optional>
#include <string_view>
#include <vector>

#include "zonation/matrix.h"

namespace zonation {

enum class Transform {
  none,
  sqrt,   // each value's square root: abundant taxa do not swamp the rest
  scale,  // each column centred and divided by its standard deviation (n - 1)
};

std::optional<Transform> transform_named(std::string_view name);  // "none", "sqrt", "scale"
std::string_view transform_name(Transform transform);

// Transforms `matrix` in place and returns the columns, counted from 0, that
// `scale` set to 0 because all their values are equal: such a column tells no
// row from another, and has no standard deviation to divide by. Throws
// CellError for a value that is not finite, and under `sqrt` for a negative
// one.
std::vector<std::size_t> apply_transform(Matrix& matrix, Transform transform);

}  // namespace zonation
