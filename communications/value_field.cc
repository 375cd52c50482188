/*
 * Computes at compile time the tables from which write_value_field makes a field without dividing
 * by powers of ten, and writes the fields of infinities and NaNs. A float's q picks a scaling that
 * yields its first three digits; the sign, digit and exponent words are then combined by OR.
 */
#include "communications/value_field.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace communications::value_field_detail {

namespace {

constexpr int bit_length(u128 x) {
  int n = 0;
  for (; x != 0; x >>= 1) ++n;
  return n;
}

constexpr u128 power_of_5(int k) {
  u128 p = 1;
  for (int i = 0; i < k; ++i) p *= 5;
  return p;
}

// For q = -23, which holds 1.0, exponent is 0, k is 2 and 5^2 has 5 bits: the multiplier is 25 *
// 2^59 and the shift 16. With m = 2^23 the high half of the product is 25 * 2^18, and shifting it
// gives 100.
constexpr Scaling scaling_of(int q) {
  // floor(log10(2^h)) by 78913 / 2^18 for log10(2), exact for |h| below 1651.
  const int exponent = ((q + 23) * 78913) >> 18;
  const int k = 2 - exponent;
  std::uint64_t multiplier = 0;
  int scale = 0;  // multiplier = c * 2^scale, rounded up
  if (k >= 0) {
    // c = 5^k * 2^(q + k)
    const u128 p = power_of_5(k);
    const int length = bit_length(p);
    if (length <= 64) {
      multiplier = static_cast<std::uint64_t>(p << (64 - length));
    } else {
      const int dropped = length - 64;
      multiplier = static_cast<std::uint64_t>(p >> dropped);
      if ((p & ((u128{1} << dropped) - 1)) != 0) ++multiplier;
    }
    scale = 64 - length - q - k;
  } else {
    // c = 2^(q + k) / 5^-k; the multiplier is ceil(2^t / 5^-k) by long division.
    const u128 divisor = power_of_5(-k);
    // Puts the quotient between 2^63 and 2^64: for a divisor of 5, t is 63 + 3 = 66.
    const int t = 63 + bit_length(divisor);
    u128 quotient = 0;
    // 2^t can exceed 128 bits, so its leading 1 starts as the remainder and its zeros are brought
    // down one at a time.
    u128 remainder = 1;
    for (int i = 0; i < t; ++i) {
      remainder <<= 1;
      quotient <<= 1;
      if (remainder >= divisor) {
        remainder -= divisor;
        quotient |= 1;
      }
    }
    if (remainder != 0) ++quotient;
    // The table is a constant expression, so reaching a throw here stops the build.
    if (quotient >> 64 != 0) throw "a multiplier needs more than 64 bits";
    multiplier = static_cast<std::uint64_t>(quotient);
    scale = t - q - k;
  }
  if (multiplier >> 63 == 0) throw "a multiplier lost its top bit";
  if (scale < 64 || scale > 64 + 63) throw "a shift out of range";
  return {multiplier, scale - 64, exponent};
}

}  // namespace

constexpr std::array<Scaling, kGreatestQ - kLeastQ + 1> kScalings = [] {
  std::array<Scaling, kGreatestQ - kLeastQ + 1> table{};
  for (int q = kLeastQ; q <= kGreatestQ; ++q) table[static_cast<std::size_t>(q - kLeastQ)] = scaling_of(q);
  return table;
}();

namespace {

constexpr FieldWord field_word(std::array<char, kValueFieldWidth> chars) { return std::bit_cast<FieldWord>(chars); }

}  // namespace

constexpr std::array<FieldWord, 2> kSignWords = {field_word({' '}), field_word({'-'})};
// Entries below 10 stay zero; rounding never yields them.
constexpr std::array<FieldWord, 100> kDigitWords = [] {
  std::array<FieldWord, 100> words{};
  for (unsigned two = 10; two < 100; ++two)
    words[two] = field_word({0, static_cast<char>('0' + two / 10), '.', static_cast<char>('0' + two % 10), 'E'});
  return words;
}();
constexpr std::array<FieldWord, kGreatestExponent - kLeastExponent + 1> kExponentWords = [] {
  std::array<FieldWord, kGreatestExponent - kLeastExponent + 1> words{};
  for (int e = kLeastExponent; e <= kGreatestExponent; ++e) {
    const int shown = e < 0 ? -e : e;
    words[static_cast<std::size_t>(e - kLeastExponent)] = field_word(
        {0, 0, 0, 0, 0, e < 0 ? '-' : '+', static_cast<char>('0' + shown / 10), static_cast<char>('0' + shown % 10)});
  }
  return words;
}();

void write_non_finite(std::uint32_t bits, char* out) {
  const std::uint32_t fraction = bits & 0x7FFFFF;
  const char* word = fraction == 0 ? "#INF" : bits == 0xFFC00000u ? "#IND" : "#NAN";
  // The word covers characters 1 to 4, leaving one asterisk before it and three after. Infinity
  // loses its sign.
  std::memcpy(out, "********", kValueFieldWidth);
  std::memcpy(out + 1, word, 4);
}

}  // namespace communications::value_field_detail
