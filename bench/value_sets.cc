/*
 * Fills a vector with exactly count floats from a generator seeded afresh in each call, so no
 * state carries over. One function takes raw bit patterns, the other builds decimal numbers.
 */
#include "bench/value_sets.h"

#include <bit>
#include <cmath>
#include <random>

namespace cmnbench {

std::vector<float> random_finite_floats(std::size_t count, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<float> values;
  values.reserve(count);
  while (values.size() < count) {
    const auto bits = static_cast<std::uint32_t>(random());
    // An exponent field of all ones means infinity or NaN; the draw is dropped and the loop goes
    // on.
    if ((bits & 0x7F800000u) == 0x7F800000u) continue;
    values.push_back(std::bit_cast<float>(bits));
  }
  return values;
}

std::vector<float> measurement_values(std::size_t count, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> decade(-2, 3);
  std::uniform_int_distribution<int> significant(1, 4);
  std::uniform_int_distribution<int> percent(0, 99);
  std::vector<float> values;
  values.reserve(count);
  while (values.size() < count) {
    const int p = percent(random);
    if (p < 5) {
      values.push_back(0.0f);
      continue;
    }
    // An integer of `digits` digits, scaled into the decade: 4.37 or 1250.
    const int digits = significant(random);
    const int low = digits == 1 ? 1 : static_cast<int>(std::pow(10, digits - 1));
    std::uniform_int_distribution<int> mantissa(low, static_cast<int>(std::pow(10, digits)) - 1);
    // With digits 3, mantissa 437 and decade 0 the power is 10^-2, giving 4.37; subtracting digits
    // - 1 keeps the leading digit in the drawn decade.
    const double scaled = mantissa(random) * std::pow(10.0, decade(random) - (digits - 1));
    values.push_back(static_cast<float>(p < 25 ? -scaled : scaled));
  }
  return values;
}

}  // namespace cmnbench
