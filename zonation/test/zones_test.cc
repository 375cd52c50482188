/*
 * Checks zonate and zone_bounds against tables of cases small enough to work out by hand. The
 * zonate cases share one six-row matrix, built afresh for each call. The bounds cases pass depths
 * and starts directly, without clustering.
 */
#include "zonation/zones.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using zonation::Matrix;
using zonation::Transform;

// A step in the first column between rows 3 and 4, the second all 7s.
Matrix step_with_a_constant_column() {
  Matrix m(6, 2);
  for (std::size_t r = 0; r < 6; ++r) {
    m.at(r, 0) = r < 3 ? 1 : 9;
    m.at(r, 1) = 7;
  }
  return m;
}

TEST(Zonate, ChosenByTheStickOrAsked) {
  struct Case {
    const char* name;
    Transform transform;
    std::optional<std::size_t> asked;
    std::size_t zones;
    std::vector<std::size_t> starts;
    std::vector<std::size_t> constant;
  };
  // The second column is constant in every case, yet only `scale` reports it; the other transforms
  // leave that list empty.
  const Case cases[] = {
      {"the stick finds the step", Transform::none, std::nullopt, 2, {0, 3}, {}},
      {"scaled, the constant column set aside", Transform::scale, std::nullopt, 2, {0, 3}, {1}},
      {"one zone asked", Transform::sqrt, 1, 1, {0}, {}},
      {"every row a zone", Transform::none, 6, 6, {0, 1, 2, 3, 4, 5}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const zonation::Zonation z = zonation::zonate(step_with_a_constant_column(), c.transform, c.asked);
    EXPECT_EQ(z.zones, c.zones);
    EXPECT_EQ(z.starts, c.starts);
    EXPECT_EQ(z.constant_columns, c.constant);
    // Six rows take five merges, whatever number of zones is then chosen.
    EXPECT_EQ(z.broken_stick.size(), 5u);
    EXPECT_EQ(z.tree.heights.size(), 5u);
  }
  for (std::size_t bad : {0u, 7u}) {
    EXPECT_THROW(zonation::zonate(step_with_a_constant_column(), Transform::none, bad), std::out_of_range) << bad;
  }
  EXPECT_EQ(zonation::zonate(Matrix(1, 2), Transform::none).starts, std::vector<std::size_t>{0});
}

TEST(ZoneBounds, MidwayBetweenZones) {
  struct Case {
    std::vector<double> depths;
    std::vector<std::size_t> starts;
    std::vector<double> bounds;
  };
  // With starts 0 and 3 the inner bound is (20 + 35) / 2 = 27.5. A lone depth is both first and
  // last, so it appears twice.
  const Case cases[] = {
      {{0, 10, 20, 35, 40}, {0, 3}, {0, 27.5, 40}},
      {{0, 10, 20, 35, 40}, {0}, {0, 40}},
      {{5, 6, 8}, {0, 1, 2}, {5, 5.5, 7, 8}},
      {{-3}, {0}, {-3, -3}},
      {{}, {}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(zonation::zone_bounds(c.depths, c.starts), c.bounds);
}

}  // namespace
