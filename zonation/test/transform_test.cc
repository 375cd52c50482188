/*
 * Checks transforms on a small matrix, and the mapping between transforms and their names.
 * apply_transform() changes the matrix in place and returns the columns found constant, or throws
 * CellError naming the cell it refuses. One table covers both outcomes.
 */
#include "zonation/transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using zonation::Matrix;
using zonation::Transform;

// One column of values; the expected column or the row refused.
struct Case {
  const char* name;
  Transform transform;
  std::vector<double> column;
  std::vector<double> expected;
  // Signed so that -1 can mean that no row is refused; `expected` is not read otherwise.
  long refused_row = -1;
  bool constant = false;
};

TEST(Transform, Columns) {
  // For {0, 0, 0, 4} the mean is 1 and the squares sum to 12; 12 / 3 gives an sd of 2, hence -0.5
  // and 1.5, where dividing by 4 would give about -0.58. Three times 0.1 does not add up to
  // exactly 0.3 in doubles, yet that column must still count as constant.
  const Case cases[] = {
      {"none keeps the values", Transform::none, {-1, 0.25, 7}, {-1, 0.25, 7}},
      {"square roots", Transform::sqrt, {0, 4, 0.25}, {0, 2, 0.5}},
      {"negative has no root", Transform::sqrt, {1, 4, -0.5}, {}, 2},
      {"centred, divided by the sd of n - 1", Transform::scale, {1, 2, 3}, {-1, 0, 1}},
      {"sd of n - 1, not n", Transform::scale, {0, 0, 0, 4}, {-0.5, -0.5, -0.5, 1.5}},
      {"equal values tell no row apart", Transform::scale, {0.1, 0.1, 0.1}, {0, 0, 0}, -1, true},
      {"not a number", Transform::none, {1, NAN}, {}, 1},
      {"infinite", Transform::scale, {INFINITY, 1}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The column tested stands second, beside one that is left as it is.
    Matrix m(c.column.size(), 2);
    for (std::size_t r = 0; r < m.rows; ++r) {
      // Row numbers are finite, never negative and all different, so this column is neither
      // refused nor constant, and a report can only concern column 1.
      m.at(r, 0) = static_cast<double>(r);
      m.at(r, 1) = c.column[r];
    }
    if (c.refused_row >= 0) {
      try {
        zonation::apply_transform(m, c.transform);
        ADD_FAILURE() << "taken";
      } catch (const zonation::CellError& e) {
        EXPECT_EQ(e.row(), static_cast<std::size_t>(c.refused_row));
        EXPECT_EQ(e.column(), 1u);
      }
      continue;
    }
    const std::vector<std::size_t> constant = zonation::apply_transform(m, c.transform);
    EXPECT_EQ(constant, c.constant ? std::vector<std::size_t>{1} : std::vector<std::size_t>{});
    for (std::size_t r = 0; r < m.rows; ++r) EXPECT_NEAR(m.at(r, 1), c.expected[r], 1e-15) << r;
  }
}

TEST(Transform, Names) {
  // The list is written out by hand, so a new transform has to be added here to be covered.
  for (Transform t : {Transform::none, Transform::sqrt, Transform::scale}) {
    EXPECT_EQ(zonation::transform_named(zonation::transform_name(t)), t);
  }
  EXPECT_EQ(zonation::transform_name(Transform::sqrt), "sqrt");
  EXPECT_FALSE(zonation::transform_named("log"));
  // Names are matched with their case.
  EXPECT_FALSE(zonation::transform_named("Scale"));
}

}  // namespace
