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

// c = 2^q * 10^k as a 64-bit multiplier with its top bit set, rounded up, and
// the scale: multiplier = c * 2^scale.
struct Scaled {
  std::uint64_t multiplier;
  int scale;
};

constexpr Scaled scaled(int q, int k) {
  std::uint64_t multiplier = 0;
  int scale = 0;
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
    const int t = 63 + bit_length(divisor);
    u128 quotient = 0;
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
    if (quotient >> 64 != 0) throw "a multiplier needs more than 64 bits";
    multiplier = static_cast<std::uint64_t>(quotient);
    scale = t - q - k;
  }
  if (multiplier >> 63 == 0) throw "a multiplier lost its top bit";
  return {multiplier, scale};
}

// floor(log10(2^h)) by 78913 / 2^18 for log10(2), exact for |h| below 1651.
constexpr int least_exponent(int q) { return ((q + 23) * 78913) >> 18; }

// The first three digits of m * 2^q, cut, at the octave's least exponent:
// from 100 up, reaching four digits where the octave crosses a power of ten.
constexpr std::uint64_t first_three(std::uint32_t m, int q) {
  const Scaled s = scaled(q, 2 - least_exponent(q));
  if (s.scale < 64 || s.scale > 64 + 63) throw "a shift out of range";
  return static_cast<std::uint64_t>((u128{m} * s.multiplier) >> 64) >> (s.scale - 64);
}

// Whether m * 2^q rounds to the next exponent: its first three digits make
// 995 or more.
constexpr bool rounds_up(std::uint32_t m, int q) { return first_three(m, q) >= 995; }

constexpr FieldWord field_word(std::array<char, kValueFieldWidth> chars) { return std::bit_cast<FieldWord>(chars); }

constexpr FieldWord exponent_word(int e) {
  if (e < -99 || e > 99) throw "an exponent of three digits";
  const int shown = e < 0 ? -e : e;
  return field_word(
      {0, 0, 0, 0, 0, e < 0 ? '-' : '+', static_cast<char>('0' + shown / 10), static_cast<char>('0' + shown % 10)});
}

constexpr Rounding rounding(int q, int exponent) {
  const Scaled s = scaled(q, 1 - exponent);
  const int shift = s.scale - 64;
  if (shift < 1 || shift > 63) throw "a shift out of range";
  return {s.multiplier, std::uint64_t{1} << (shift - 1), exponent_word(exponent), static_cast<std::uint32_t>(shift)};
}

}  // namespace

// The first significand of each octave that rounds up, by bisection: the
// digits grow with m. An octave spans less than a power of ten, so it holds
// at most one such step; 2^24 where it holds none.
constexpr std::array<std::uint32_t, kOctaves> kCuts = [] {
  std::array<std::uint32_t, kOctaves> cuts{};
  for (int q = kLeastQ; q <= kGreatestQ; ++q) {
    std::uint32_t low = 0x800000, high = 0x1000000;  // the cut is in [low, high]
    while (low < high) {
      const std::uint32_t middle = low + (high - low) / 2;
      if (rounds_up(middle, q))
        high = middle;
      else
        low = middle + 1;
    }
    cuts[static_cast<std::size_t>(q - kLeastQ)] = low;
  }
  return cuts;
}();

constexpr std::array<Rounding, 2 * kOctaves> kRoundings = [] {
  std::array<Rounding, 2 * kOctaves> table{};
  for (int q = kLeastQ; q <= kGreatestQ; ++q) {
    const auto octave = static_cast<std::size_t>(q - kLeastQ);
    const int exponent = least_exponent(q);
    table[2 * octave] = rounding(q, exponent);
    table[2 * octave + 1] = rounding(q, exponent + 1);
  }
  return table;
}();

constexpr std::array<FieldWord, 2> kSignWords = {field_word({' '}), field_word({'-'})};
constexpr std::array<FieldWord, 100> kDigitWords = [] {
  std::array<FieldWord, 100> words{};
  for (unsigned two = 10; two < 100; ++two)
    words[two] = field_word({0, static_cast<char>('0' + two / 10), '.', static_cast<char>('0' + two % 10), 'E'});
  return words;
}();

void write_non_finite(std::uint32_t bits, char* out) {
  const std::uint32_t fraction = bits & 0x7FFFFF;
  const char* word = fraction == 0 ? "#INF" : bits == 0xFFC00000u ? "#IND" : "#NAN";
  std::memcpy(out, "********", kValueFieldWidth);
  std::memcpy(out + 1, word, 4);
}

}  // namespace communications::value_field_detail
