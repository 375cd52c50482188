#include "diagram/round_ticks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace diagram {
namespace {

constexpr int kFewestTicks = 4;
constexpr int kMostTicks = 8;
constexpr int kMantissas[] = {1, 2, 5};
constexpr const char* kMinus = "\u2212";

long long tick_count(double step, double low, double high) {
  return static_cast<long long>(std::floor(high / step) - std::ceil(low / step)) + 1;
}

// How far a count lies outside four to eight.
long long miss(long long count) {
  return count < kFewestTicks ? kFewestTicks - count : count > kMostTicks ? count - kMostTicks : 0;
}

}  // namespace

std::string round_label(long long n, int exponent) {
  if (n == 0) return "0";
  while (n % 10 == 0) {
    n /= 10;
    ++exponent;
  }
  const bool negative = n < 0;
  const std::string digits = std::to_string(negative ? -static_cast<unsigned long long>(n) : n);
  const int count = static_cast<int>(digits.size());
  std::string fixed;
  if (exponent >= 0) {
    // Past 21 digits a fixed text is never the shorter one.
    fixed = exponent > 21 ? std::string(64, '0') : digits + std::string(static_cast<std::size_t>(exponent), '0');
  } else if (count > -exponent) {
    fixed = digits.substr(0, static_cast<std::size_t>(count + exponent)) + "." +
            digits.substr(static_cast<std::size_t>(count + exponent));
  } else {
    fixed = -exponent > 21 ? std::string(64, '0')
                           : "0." + std::string(static_cast<std::size_t>(-exponent - count), '0') + digits;
  }
  std::string scientific = digits.substr(0, 1);
  if (count > 1) scientific += "." + digits.substr(1);
  scientific += "e" + std::to_string(exponent + count - 1);
  // Up to six characters a reader takes figures before an exponent: 7000, not 7e3.
  const std::string& shortest = fixed.size() <= std::max<std::size_t>(scientific.size(), 6) ? fixed : scientific;
  return negative ? kMinus + shortest : shortest;
}

std::vector<Tick> ticks_every(double step, double low, double high) {
  // The step as m × 10^e, so that each label is made from whole numbers.
  // A mantissa of 10, where the logarithm rounds down, labels the same.
  const int exponent = static_cast<int>(std::floor(std::log10(step)));
  const long long mantissa = std::llround(step / std::pow(10.0, exponent));
  std::vector<Tick> ticks;
  const long long first = static_cast<long long>(std::ceil(low / step));
  const long long last = static_cast<long long>(std::floor(high / step));
  for (long long i = first; i <= last; ++i) {
    // The value its label says, rounded once: i × step is not, where the
    // step itself is not exact (below the normal doubles, far above 1).
    char exact[48];
    std::snprintf(exact, sizeof exact, "%llde%d", i * mantissa, exponent);
    ticks.push_back({std::strtod(exact, nullptr), round_label(i * mantissa, exponent)});
  }
  return ticks;
}

std::vector<Tick> round_ticks(double low, double high) {
  const int top = static_cast<int>(std::floor(std::log10(high - low)));
  double best_step = 0;
  long long best_miss = 0;
  for (int exponent = top - 2; exponent <= top + 1; ++exponent) {
    for (int m : kMantissas) {
      const double step = m * std::pow(10.0, exponent);
      if (!(step > 0) || !std::isfinite(step)) continue;
      const long long off = miss(tick_count(step, low, high));
      // The finest step within the band; else the one nearest to it.
      if (best_step == 0 || off < best_miss) {
        best_step = step;
        best_miss = off;
      }
      if (off == 0) return ticks_every(step, low, high);
    }
  }
  return ticks_every(best_step, low, high);
}

}  // namespace diagram
