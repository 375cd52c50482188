#include "zonation/coniss.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <queue>
#include <string>

namespace zonation {
namespace {

// A zone is named by its first row; the one below begins where it ends.
struct Zone {
  std::size_t end = 0;        // one past its last row
  std::size_t above = 0;      // the first row of the zone above; meaningless for the top one
  double within = 0;          // the sum of the distances between all pairs of its rows
  double to_next = 0;         // the sum of the distances from its rows to the next zone's
  double increase = 0;        // what merging it with the next zone adds to the total
  long name = 0;              // as the merges name it
  std::uint32_t version = 0;  // of `increase`: older candidates are passed over
};

struct Candidate {
  double increase;
  std::size_t first;  // the upper zone's first row
  std::uint32_t version;
  // The queue's top is its greatest: the least increase, then the upper pair.
  bool operator<(const Candidate& o) const { return increase != o.increase ? increase > o.increase : first > o.first; }
};

// Per row: its zone, its place in the queue (one candidate a row and two a
// merge, the stale ones included), the merge, height and split it ends with,
// the squares of four runs of distances, whether its zone is alive.
constexpr std::size_t kBytesPerRow = sizeof(Zone) + 3 * sizeof(Candidate) + sizeof(std::array<long, 2>) +
                                     sizeof(double) + sizeof(std::size_t) + 4 * sizeof(double) + 1;

// The loops of the distances run twice as wide where the processor has the
// wider registers; the results are the same, lane by lane. Not under the
// thread sanitizer: its runtime is not up yet when the loader picks the
// clone, and the program would fall over before main.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZONATION_UNDER_TSAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define ZONATION_UNDER_TSAN 1
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(__EMSCRIPTEN__) && \
    !defined(ZONATION_UNDER_TSAN)
#define ZONATION_WIDE_LOOPS __attribute__((target_clones("avx2", "default")))
#else
#define ZONATION_WIDE_LOOPS
#endif

class Sums {
 public:
  static constexpr std::size_t kRowsAtOnce = 4;
  explicit Sums(const Matrix& m) : m_(m), squares_(kRowsAtOnce * m.rows) {}

  // The sum of the distances from every row of [a, a_end) to every row of
  // [b, b_end). For one row of the shorter run the squares of its
  // differences to the longer run are summed column by column, which the
  // compiler does side by side for many rows; each distance adds its columns
  // in their order, as R's dist() does.
  ZONATION_WIDE_LOOPS double between(std::size_t a, std::size_t a_end, std::size_t b, std::size_t b_end) {
    if (a_end - a > b_end - b) return between(b, b_end, a, a_end);
    const std::size_t n = m_.rows, count = b_end - b;
    double* const sq = squares_.data();
    double total = 0;
    // Four rows of the shorter run at a time: each value of the longer one
    // is loaded once for the four.
    std::size_t i = a;
    for (; i + kRowsAtOnce <= a_end; i += kRowsAtOnce) {
      double* const s0 = sq;
      double* const s1 = sq + count;
      double* const s2 = sq + 2 * count;
      double* const s3 = sq + 3 * count;
      for (std::size_t j = 0; j < kRowsAtOnce * count; ++j) sq[j] = 0;
      for (std::size_t c = 0; c < m_.columns; ++c) {
        const double* x = m_.values.data() + c * n;
        const double x0 = x[i], x1 = x[i + 1], x2 = x[i + 2], x3 = x[i + 3];
        const double* xb = x + b;
        for (std::size_t j = 0; j < count; ++j) {
          const double v = xb[j];
          const double d0 = v - x0, d1 = v - x1, d2 = v - x2, d3 = v - x3;
          s0[j] += d0 * d0;
          s1[j] += d1 * d1;
          s2[j] += d2 * d2;
          s3[j] += d3 * d3;
        }
      }
      total += sum_of_roots(sq, kRowsAtOnce * count);
    }
    for (; i < a_end; ++i) {
      for (std::size_t j = 0; j < count; ++j) sq[j] = 0;
      for (std::size_t c = 0; c < m_.columns; ++c) {
        const double* x = m_.values.data() + c * n;
        const double xi = x[i];
        const double* xb = x + b;
        for (std::size_t j = 0; j < count; ++j) {
          const double d = xb[j] - xi;
          sq[j] += d * d;
        }
      }
      total += sum_of_roots(sq, count);
    }
    return total;
  }

 private:
  // The roots of `count` sums of squares, added up; four sums side by side,
  // as one would wait on each addition.
  ZONATION_WIDE_LOOPS static double sum_of_roots(double* sq, std::size_t count) {
    for (std::size_t j = 0; j < count; ++j) sq[j] = std::sqrt(sq[j]);
    double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    std::size_t j = 0;
    for (; j + 4 <= count; j += 4) {
      s0 += sq[j];
      s1 += sq[j + 1];
      s2 += sq[j + 2];
      s3 += sq[j + 3];
    }
    for (; j < count; ++j) s0 += sq[j];
    return (s0 + s1) + (s2 + s3);
  }

  const Matrix& m_;
  std::vector<double> squares_;
};

double dispersion(double within, std::size_t rows) { return within / static_cast<double>(rows); }

}  // namespace

std::size_t coniss_memory_bytes(std::size_t rows, std::size_t columns) {
  const std::size_t limit = static_cast<std::size_t>(-1);
  if (columns != 0 && rows > limit / columns / sizeof(double)) return limit;
  const std::size_t matrix = rows * columns * sizeof(double);
  if (rows > (limit - matrix) / kBytesPerRow) return limit;
  return matrix + rows * kBytesPerRow;
}

void check_coniss_size(std::size_t rows, std::size_t columns) {
  const std::size_t bytes = coniss_memory_bytes(rows, columns);
  if (bytes <= kMemoryLimitBytes) return;
  throw SizeError(std::to_string(rows) + " rows of " + std::to_string(columns) + " columns need " +
                  std::to_string((bytes + 999'999) / 1'000'000) + " MB, more than the limit of " +
                  std::to_string(kMemoryLimitBytes / 1'000'000) + " MB");
}

ConissResult coniss(const Matrix& matrix) {
  check_coniss_size(matrix.rows, matrix.columns);
  for (std::size_t i = 0; i < matrix.values.size(); ++i) {
    if (!std::isfinite(matrix.values[i])) throw CellError(i % matrix.rows, i / matrix.rows, "not a finite number");
  }
  const std::size_t n = matrix.rows;
  ConissResult result;
  if (n < 2) return result;
  result.merges.reserve(n - 1);
  result.heights.reserve(n - 1);
  result.splits.reserve(n - 1);

  Sums sums(matrix);
  std::vector<Zone> zones(n);
  std::vector<bool> alive(n, true);
  std::priority_queue<Candidate> queue;
  auto offer = [&](std::size_t first) {
    Zone& a = zones[first];
    const Zone& b = zones[a.end];
    const double merged = dispersion(a.within + b.within + a.to_next, b.end - first);
    a.increase = merged - dispersion(a.within, a.end - first) - dispersion(b.within, b.end - a.end);
    queue.push({a.increase, first, ++a.version});
  };
  for (std::size_t r = 0; r < n; ++r) {
    zones[r].end = r + 1;
    zones[r].above = r - 1;
    zones[r].name = -static_cast<long>(r + 1);
  }
  for (std::size_t r = 0; r + 1 < n; ++r) {
    zones[r].to_next = sums.between(r, r + 1, r + 1, r + 2);
    offer(r);
  }

  double total = 0;
  for (std::size_t k = 0; k + 1 < n; ++k) {
    Candidate best = queue.top();
    queue.pop();
    while (!alive[best.first] || zones[best.first].version != best.version) {
      best = queue.top();
      queue.pop();
    }
    const std::size_t a = best.first;
    const std::size_t b = zones[a].end;
    Zone& upper = zones[a];
    const Zone lower = zones[b];
    const bool has_above = a > 0;
    const bool has_below = lower.end < n;

    result.merges.push_back({upper.name, lower.name});
    result.splits.push_back(b);
    total += best.increase;
    result.heights.push_back(total);

    upper.within += lower.within + upper.to_next;
    upper.end = lower.end;
    upper.name = static_cast<long>(k + 1);
    alive[b] = false;
    if (has_below) {
      upper.to_next = sums.between(a, b, lower.end, zones[lower.end].end) + lower.to_next;
      zones[lower.end].above = a;
      offer(a);
    }
    if (has_above) {
      const std::size_t above = upper.above;
      zones[above].to_next += sums.between(above, a, b, lower.end);
      offer(above);
    }
  }
  return result;
}

std::vector<std::size_t> zone_starts(const ConissResult& result, std::size_t zones) {
  const std::size_t rows = result.splits.size() + 1;
  if (zones < 1 || zones > rows) {
    throw std::out_of_range(std::to_string(zones) + " zones of " + std::to_string(rows) + " rows");
  }
  std::vector<std::size_t> starts{0};
  starts.insert(starts.end(), result.splits.end() - static_cast<std::ptrdiff_t>(zones - 1), result.splits.end());
  std::sort(starts.begin(), starts.end());
  return starts;
}

}  // namespace zonation
