#include "communications/value_field.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace communications {

namespace {

// Exact products of up to 119 bits.
__extension__ typedef unsigned __int128 u128;

constexpr int kMaxPower = 52;

constexpr std::array<u128, kMaxPower> make_powers(unsigned base, u128 limit) {
  std::array<u128, kMaxPower> powers{};
  u128 p = 1;
  for (int i = 0; i < kMaxPower; ++i) {
    powers[static_cast<std::size_t>(i)] = p;
    if (p <= limit / base) p *= base;
  }
  return powers;
}

constexpr u128 kAllOnes = ~u128{0};
// 5^k for k up to 47, the deepest scaling (of the smallest subnormal).
constexpr std::array<u128, kMaxPower> kPowersOf5 = make_powers(5, kAllOnes);

// 10^k for k from -38 (FLT_MAX has exponent 38) to 47 (the smallest subnormal
// has -45, scaled by 10^(1 - exponent)), to within a few units in the last place.
constexpr int kLeastPower = -38;
constexpr int kGreatestPower = 47;
constexpr auto kPowersOf10AsDouble = [] {
  std::array<double, kGreatestPower - kLeastPower + 1> powers{};
  double p = 1;
  for (int i = 0; i <= kGreatestPower; ++i, p *= 10) powers[static_cast<std::size_t>(i - kLeastPower)] = p;
  p = 1;
  for (int i = 0; i >= kLeastPower; --i, p /= 10) powers[static_cast<std::size_t>(i - kLeastPower)] = p;
  return powers;
}();

double power_of_10(int k) { return kPowersOf10AsDouble[static_cast<std::size_t>(k - kLeastPower)]; }

// The double products below are within 1e-12 of the exact ones; a result
// this close to a boundary (a halfway point, or a power of ten) is left to
// the exact path.
constexpr double kMargin = 1e-9;

// The field's characters after the sign, looked up: "d.dE" for the two
// digits (10 to 99) and "+dd" or "-dd" for every exponent a float can have
// (-45 for the smallest subnormal to 38).
constexpr auto kDigitTexts = [] {
  std::array<std::array<char, 4>, 100> texts{};
  for (unsigned two = 10; two < 100; ++two)
    texts[two] = {static_cast<char>('0' + two / 10), '.', static_cast<char>('0' + two % 10), 'E'};
  return texts;
}();
constexpr int kLeastExponent = -45;
constexpr int kGreatestExponent = 38;
constexpr auto kExponentTexts = [] {
  std::array<std::array<char, 3>, kGreatestExponent - kLeastExponent + 1> texts{};
  for (int e = kLeastExponent; e <= kGreatestExponent; ++e) {
    const int shown = e < 0 ? -e : e;
    texts[static_cast<std::size_t>(e - kLeastExponent)] = {e < 0 ? '-' : '+', static_cast<char>('0' + shown / 10),
                                                           static_cast<char>('0' + shown % 10)};
  }
  return texts;
}();

struct TwoDigits {
  unsigned two;  // 10 to 100 before the carry
  int exponent;
};

// The exact path: d = floor(|value| * 10^k), k = 2 - exponent, the leading
// digits of the exact expansion, cut, not rounded. |value| * 10^k is the
// quotient of two exact integers, m * 5^k * 2^e2 over 5^-k * 2^-e2 (each
// power taken only where its exponent is positive), of at most 119 bits
// each; a double estimate is within one of it and the exact product settles
// which.
[[gnu::noinline]] TwoDigits exact_two_digits(double magnitude, std::uint64_t m, int q, int exponent) {
  const int k = 2 - exponent;
  const int e2 = q + k;
  const u128 numerator = (u128{m} * kPowersOf5[static_cast<std::size_t>(k > 0 ? k : 0)]) << (e2 > 0 ? e2 : 0);
  const u128 denominator = kPowersOf5[static_cast<std::size_t>(k < 0 ? -k : 0)] << (e2 < 0 ? -e2 : 0);
  auto d = static_cast<std::uint32_t>(magnitude * power_of_10(k));
  const u128 product = u128{d} * denominator;
  if (product > numerator) {
    --d;
  } else if (numerator - product >= denominator) {
    ++d;
  }
  if (d >= 1000) {
    d /= 10;
    ++exponent;
  }
  return {d / 10 + (d % 10 >= 5 ? 1u : 0u), exponent};
}

void write_non_finite(std::uint32_t bits, char* out) {
  const std::uint32_t fraction = bits & 0x7FFFFF;
  const char* word = fraction == 0 ? "#INF" : bits == 0xFFC00000u ? "#IND" : "#NAN";
  std::memcpy(out, "********", kValueFieldWidth);
  std::memcpy(out + 1, word, 4);
}

}  // namespace

void write_value_field(float value, char* out) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
  const bool negative = (bits >> 31) != 0;
  const int biased_exponent = static_cast<int>((bits >> 23) & 0xFF);
  const std::uint32_t fraction = bits & 0x7FFFFF;
  if (biased_exponent == 0xFF) {
    write_non_finite(bits, out);
    return;
  }
  if (biased_exponent == 0 && fraction == 0) {
    std::memcpy(out, "  .0E+00", kValueFieldWidth);
    return;
  }

  // |value| = m * 2^q exactly; subnormals simply have a smaller m.
  const std::uint64_t m = biased_exponent == 0 ? fraction : (fraction | 0x800000u);
  const int q = (biased_exponent == 0 ? 1 : biased_exponent) - 150;
  const double magnitude = std::fabs(static_cast<double>(value));

  // floor(highest_bit * log10(2)) (78913 / 2^18 stands for log10(2)) puts
  // |value| at or above 10^exponent and below 2 * 10^(exponent + 1).
  const int highest_bit = q + std::bit_width(m) - 1;
  int exponent = (highest_bit * 78913) >> 18;

  // Mostly decided in double precision: |value| scaled into [10, 100)
  // rounds half up to the two digits. Both scalings are made at once and the
  // right one picked without a branch (which one is a coin toss), so that
  // no product waits for another.
  const double tens = magnitude * power_of_10(1 - exponent);  // in [10, 200)
  const double units = magnitude * power_of_10(-exponent);    // tens / 10
  const bool over = tens >= 100;
  const double rounded = (over ? units : tens) + 0.5;
  TwoDigits digits{static_cast<unsigned>(rounded), exponent + (over ? 1 : 0)};
  const double past = rounded - digits.two;
  if (past < kMargin || past > 1 - kMargin || std::fabs(tens - 100) < 100 * kMargin)
    digits = exact_two_digits(magnitude, m, q, exponent);

  // A carry out of the first digit (9.96) gives 1.0.
  unsigned two = digits.two;
  exponent = digits.exponent;
  if (two == 100) {
    two = 10;
    ++exponent;
  }

  out[0] = negative ? '-' : ' ';
  std::memcpy(out + 1, kDigitTexts[two].data(), 4);
  std::memcpy(out + 5, kExponentTexts[static_cast<std::size_t>(exponent - kLeastExponent)].data(), 3);
}

}  // namespace communications
