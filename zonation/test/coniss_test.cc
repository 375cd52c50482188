/*
 * Checks the clustering and the broken-stick count against answers worked out by hand and against
 * a slow second implementation. The hand cases run the whole chain: coniss() gives heights,
 * broken_stick() turns them into a table, broken_stick_zones() picks a count and zone_starts()
 * cuts the rows. The random cases compare merges, splits and heights with slow_coniss(), which
 * shares no arithmetic with coniss(). The remaining tests hold the edges: too few rows, values
 * that are not finite, sizes beyond the memory limit, and zone counts out of range.
 */
#include "zonation/coniss.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "zonation/broken_stick.h"

namespace {

using zonation::ConissResult;
using zonation::Matrix;
using Merges = std::vector<std::array<long, 2>>;

// The first row sets the column count, so the others must be at least as long. Going through at()
// turns the row-wise lists into the column-wise storage of Matrix.
Matrix rows_of(const std::vector<std::vector<double>>& rows) {
  Matrix m(rows.size(), rows.empty() ? 0 : rows[0].size());
  for (std::size_t r = 0; r < m.rows; ++r) {
    for (std::size_t c = 0; c < m.columns; ++c) m.at(r, c) = rows[r][c];
  }
  return m;
}

// In `merges` a negative number is a single row counted from 1 and a positive one an earlier merge
// counted from 1: {1, -3} joins the zone of the first merge with the third row. `heights` are
// running totals, not the increase of each merge.
struct HandCase {
  const char* name;
  std::vector<std::vector<double>> rows;
  Merges merges;
  std::vector<double> heights;
  std::size_t zones;                // by the broken stick
  std::vector<std::size_t> starts;  // of those zones
};

TEST(Coniss, HandCheckableCases) {
  const HandCase cases[] = {
      // One distance of 5 shared by two rows; the stick's one piece is the
      // whole reduction, which does not exceed itself.
      {"two rows", {{0, 0}, {3, 4}}, {{-1, -2}}, {2.5}, 1, {0}},
      {"identical rows", {{1, 2}, {1, 2}, {1, 2}, {1, 2}}, {{-1, -2}, {1, -3}, {2, -4}}, {0, 0, 0}, 1, {0}},
      {"one step",
       {{0}, {0}, {0}, {5}, {5}, {5}},
       {{-1, -2}, {1, -3}, {-4, -5}, {3, -6}, {2, 4}},
       {0, 0, 0, 0, 7.5},
       2,
       {0, 3}},
      // Every neighbour one apart: each first tie goes to the upper pair, and
      // the last merge names the upper zone first although it was made later.
      // T / n = 7 / 6: two zones take 17 / 6 against 7 / 6 * 137 / 60, three
      // take 3 / 2 against 7 / 6 * 77 / 60 (just), four 1 / 2 against more.
      {"evenly spaced",
       {{0}, {1}, {2}, {3}, {4}, {5}},
       {{-1, -2}, {-3, -4}, {-5, -6}, {1, 2}, {4, 3}},
       {0.5, 1, 1.5, 3, 35.0 / 6},
       3,
       {0, 2, 4}},
      // Rows 1 and 2 tie with rows 2 and 3; the lower pair is no cheaper.
      {"three in a line", {{0}, {1}, {2}}, {{-1, -2}, {1, -3}}, {0.5, 4.0 / 3}, 1, {0}},
  };
  for (const HandCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ConissResult r = zonation::coniss(rows_of(c.rows));
    EXPECT_EQ(r.merges, c.merges);
    // Fatal on a mismatch, since the loop below indexes both vectors by the expected length.
    ASSERT_EQ(r.heights.size(), c.heights.size());
    for (std::size_t k = 0; k < c.heights.size(); ++k) EXPECT_NEAR(r.heights[k], c.heights[k], 1e-12) << k;
    const auto table = zonation::broken_stick(r.heights);
    const std::size_t zones = zonation::broken_stick_zones(table);
    EXPECT_EQ(zones, c.zones);
    EXPECT_EQ(zonation::zone_starts(r, zones), c.starts);
  }
}

TEST(Coniss, NoMergeForOneRowOrNone) {
  for (std::size_t rows : {0u, 1u}) {
    const ConissResult r = zonation::coniss(Matrix(rows, 3));
    EXPECT_TRUE(r.merges.empty());
    EXPECT_TRUE(r.heights.empty());
    EXPECT_TRUE(zonation::broken_stick(r.heights).empty());
  }
  // zone_starts() takes the row count as splits plus one, so a result without merges can be cut
  // into one zone, starting at row 0.
  EXPECT_EQ(zonation::zone_starts(zonation::coniss(Matrix(1, 3)), 1), std::vector<std::size_t>{0});
}

// The definition done the slow way: every dispersion from the distances
// themselves, every pair of neighbours tried after each merge.
ConissResult slow_coniss(const Matrix& m) {
  // `starts` and `names` run in parallel, one entry per zone still standing, from the top down;
  // both lose the same entry at a merge.
  const std::size_t n = m.rows;
  auto distance = [&](std::size_t i, std::size_t j) {
    double s = 0;
    for (std::size_t c = 0; c < m.columns; ++c) s += (m.at(i, c) - m.at(j, c)) * (m.at(i, c) - m.at(j, c));
    return std::sqrt(s);
  };
  // The range is half open. A single row has no pairs and gives 0 / 1 = 0.
  auto dispersion = [&](std::size_t from, std::size_t to) {
    double s = 0;
    for (std::size_t i = from; i < to; ++i) {
      for (std::size_t j = i + 1; j < to; ++j) s += distance(i, j);
    }
    return s / static_cast<double>(to - from);
  };
  std::vector<std::size_t> starts;
  std::vector<long> names;
  for (std::size_t r = 0; r < n; ++r) {
    starts.push_back(r);
    names.push_back(-static_cast<long>(r + 1));
  }
  ConissResult result;
  while (starts.size() > 1) {
    // Reads `starts` by reference, so after the erase below it gives the ends of the merged zones,
    // which the new total relies on.
    auto end_of = [&](std::size_t z) { return z + 1 < starts.size() ? starts[z + 1] : n; };
    std::size_t best = 0;
    double least = INFINITY;
    for (std::size_t z = 0; z + 1 < starts.size(); ++z) {
      const double up = dispersion(starts[z], end_of(z) - 0);
      const double down = dispersion(starts[z + 1], end_of(z + 1));
      const double increase = dispersion(starts[z], end_of(z + 1)) - up - down;
      // The margin keeps ties with the upper pair: two increases equal on paper can differ in
      // their last bits, and a plain comparison could then let a lower pair win.
      if (increase < least - 1e-12) {
        least = increase;
        best = z;
      }
    }
    // Recorded before the erases, which remove the lower zone's name and start.
    result.merges.push_back({names[best], names[best + 1]});
    result.splits.push_back(starts[best + 1]);
    starts.erase(starts.begin() + static_cast<std::ptrdiff_t>(best + 1));
    names.erase(names.begin() + static_cast<std::ptrdiff_t>(best + 1));
    // The size is taken after the push, so the first merge is named 1, as in coniss().
    names[best] = static_cast<long>(result.merges.size());
    // Summed afresh from all zones, where coniss() adds up increases; an error in its running sums
    // would show here.
    double total = 0;
    for (std::size_t z = 0; z < starts.size(); ++z) total += dispersion(starts[z], end_of(z));
    result.heights.push_back(total);
  }
  return result;
}

TEST(Coniss, AgreesWithTheDefinitionDoneSlowly) {
  // The fixed seed gives the same random sequence on each run, so a failure can be repeated.
  std::mt19937_64 random(26);
  struct Shape {
    std::size_t rows, columns;
    bool steps;  // values in a few levels, which give near and exact ties
  };
  // With two rows the only merge has no zone above or below it, so coniss() updates no neighbour.
  for (const Shape shape :
       {Shape{2, 1, false}, Shape{17, 1, false}, Shape{40, 3, false}, Shape{33, 7, true}, Shape{60, 2, true}}) {
    SCOPED_TRACE(std::to_string(shape.rows) + " rows of " + std::to_string(shape.columns));
    Matrix m(shape.rows, shape.columns);
    std::uniform_real_distribution<double> uniform(0, 1);
    // Stepped values are 0, 1 or 2: 0.5 becomes floor(1.5) = 1. Two such columns allow only nine
    // different rows, so sixty rows must repeat some.
    for (double& v : m.values) v = shape.steps ? std::floor(uniform(random) * 3) : uniform(random);
    const ConissResult fast = zonation::coniss(m);
    const ConissResult slow = slow_coniss(m);
    EXPECT_EQ(fast.merges, slow.merges);
    EXPECT_EQ(fast.splits, slow.splits);
    ASSERT_EQ(fast.heights.size(), slow.heights.size());
    for (std::size_t k = 0; k < fast.heights.size(); ++k) {
      // The two implementations add in different orders, so the tolerance grows with the height:
      // 1e-12 up to a height of 1, 2.5e-10 at 250.
      EXPECT_NEAR(fast.heights[k], slow.heights[k], 1e-12 * std::max(1.0, slow.heights[k])) << k;
    }
  }
}

TEST(Coniss, RefusesValuesThatAreNotFinite) {
  for (double bad : {NAN, INFINITY, -INFINITY}) {
    Matrix m = rows_of({{0, 1}, {2, 3}, {4, 5}});
    // Row and column differ, so swapping them would be noticed. The value lies at index 1 * 3 + 2
    // = 5, from which coniss() recovers row 5 % 3 = 2 and column 5 / 3 = 1.
    m.at(2, 1) = bad;
    try {
      zonation::coniss(m);
      ADD_FAILURE() << bad << " taken";
    } catch (const zonation::CellError& e) {
      EXPECT_EQ(e.row(), 2u);
      EXPECT_EQ(e.column(), 1u);
    }
  }
}

TEST(Coniss, MemoryIsStatedAndLimited) {
  // Ten thousand rows of a hundred columns: the matrix and a few numbers a row.
  EXPECT_LT(zonation::coniss_memory_bytes(10'000, 100), 10'000'000u);
  // The matrix alone takes 10,000 * 100 * 8 = 8,000,000 bytes; the upper bound leaves less than
  // 200 bytes a row for the rest.
  EXPECT_GE(zonation::coniss_memory_bytes(10'000, 100), 8'000'000u);
  EXPECT_NO_THROW(zonation::check_coniss_size(10'000, 100));
  EXPECT_NO_THROW(zonation::check_coniss_size(100'000, 400));

  struct Refused {
    std::size_t rows, columns;
    const char* message;
  };
  // The messages depend on the sizes of Zone and Candidate: 12060 MB over 60,000,000 rows is 201
  // bytes a row, 8 for the value and 193 of bookkeeping. Changing either struct can change these
  // numbers. In the last case the product of rows, columns and 8 would overflow, and
  // coniss_memory_bytes() must return its limit instead of a small wrapped number.
  for (const Refused& c :
       {Refused{60'000'000, 1, "60000000 rows of 1 columns need 12060 MB, more than the limit of 400 MB"},
        Refused{1'000'000, 50, "1000000 rows of 50 columns need 593 MB, more than the limit of 400 MB"},
        Refused{static_cast<std::size_t>(-1) / 4, 8, ""}}) {
    try {
      zonation::check_coniss_size(c.rows, c.columns);
      ADD_FAILURE() << c.rows << " rows taken";
    } catch (const zonation::SizeError& e) {
      // A case without a message checks only that SizeError is thrown.
      if (*c.message != 0) {
        EXPECT_EQ(std::string(e.what()), c.message);
      }
    }
  }
  // Refused before any work: the values are never looked at.
  Matrix huge;
  // Setting the fields directly leaves `values` empty; the constructor would allocate 480 MB.
  huge.rows = 60'000'000;
  huge.columns = 1;
  EXPECT_THROW(zonation::coniss(huge), zonation::SizeError);
}

TEST(Coniss, ZoneStartsOutOfRange) {
  // Rows 0 and 1 merge first, then row 2 joins them, so splits is {1, 2}. Two zones keep the last
  // split, giving {0, 2}; three keep both.
  const ConissResult r = zonation::coniss(rows_of({{0}, {1}, {5}}));
  EXPECT_THROW(zonation::zone_starts(r, 0), std::out_of_range);
  EXPECT_THROW(zonation::zone_starts(r, 4), std::out_of_range);
  EXPECT_EQ(zonation::zone_starts(r, 3), (std::vector<std::size_t>{0, 1, 2}));
  EXPECT_EQ(zonation::zone_starts(r, 2), (std::vector<std::size_t>{0, 2}));
}

TEST(BrokenStick, ReductionsAgainstTheStick) {
  struct Case {
    const char* name;
    std::vector<double> heights;
    std::vector<double> reductions, expected;  // for 2, 3, ... zones
    std::size_t zones;
  };
  // Reductions read the heights from the end: {1, 2, 6} gives 6 - 2 = 4, 2 - 1 = 1 and 1 - 0 = 1.
  const Case cases[] = {
      // n = 3, T = 6: expectations 2 (1 + 1/2 + 1/3), 2 (1/2 + 1/3), 2 (1/3).
      // Four zones beat the stick, three do not: the count stops at two.
      {"stops at the first miss", {1, 2, 6}, {4, 1, 1}, {22.0 / 6, 10.0 / 6, 4.0 / 6}, 2},
      {"three beat it", {0.5, 2.3, 6}, {3.7, 1.8, 0.5}, {22.0 / 6, 10.0 / 6, 4.0 / 6}, 3},
      {"first misses", {2, 4, 6}, {2, 2, 2}, {22.0 / 6, 10.0 / 6, 4.0 / 6}, 1},
      {"equal is not more", {1}, {1}, {1}, 1},
      {"nothing to reduce", {0, 0}, {0, 0}, {0, 0}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto table = zonation::broken_stick(c.heights);
    ASSERT_EQ(table.size(), c.reductions.size());
    for (std::size_t k = 0; k < table.size(); ++k) {
      // The table starts at two zones, as one zone has no reduction to compare.
      EXPECT_EQ(table[k].zones, k + 2);
      EXPECT_NEAR(table[k].reduction, c.reductions[k], 1e-12);
      EXPECT_NEAR(table[k].expected, c.expected[k], 1e-12);
    }
    EXPECT_EQ(zonation::broken_stick_zones(table), c.zones);
  }
}

}  // namespace
