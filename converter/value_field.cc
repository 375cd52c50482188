#include "value_field.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace cmnmake {

namespace {

// The widest product, 2^24 * 5^49, needs more than 64 bits.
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
// 5^k for the values below 100, 10^j (j <= 38) for those above.
constexpr std::array<u128, kMaxPower> kPowersOf5 = make_powers(5, kAllOnes);
constexpr std::array<u128, kMaxPower> kPowersOf10 = make_powers(10, kAllOnes);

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

  // floor(highest_bit * log10(2)) is the decimal exponent or one below it
  // (78913 / 2^18 stands for log10(2)); one more below keeps the estimate
  // safely under, and the loop after the products brings it up.
  const int highest_bit = q + std::bit_width(m) - 1;
  int exponent = ((highest_bit * 78913) >> 18) - 1;

  // d = floor(|value| * 10^(2 - exponent)): the leading digits of the exact
  // expansion, cut, not rounded. Every product stays below 2^125.
  const int k = 2 - exponent;
  u128 d;
  if (k >= 0) {
    const u128 t = u128{m} * kPowersOf5[static_cast<std::size_t>(k)];
    const int shift = q + k;
    d = shift >= 0 ? t << shift : t >> -shift;
  } else {
    const u128 divisor = kPowersOf10[static_cast<std::size_t>(-k)];
    d = q >= 0 ? (u128{m} << q) / divisor : u128{m >> -q} / divisor;
  }
  while (d >= 1000) {
    d /= 10;
    ++exponent;
  }

  // Two digits, the third deciding; a carry out of the first (9.96) gives 1.0.
  unsigned two = static_cast<unsigned>(d / 10);
  if (d % 10 >= 5 && ++two == 100) {
    two = 10;
    ++exponent;
  }

  char* p = out;
  *p++ = negative ? '-' : ' ';
  *p++ = static_cast<char>('0' + two / 10);
  *p++ = '.';
  *p++ = static_cast<char>('0' + two % 10);
  *p++ = 'E';
  *p++ = exponent < 0 ? '-' : '+';
  const int shown = exponent < 0 ? -exponent : exponent;
  *p++ = static_cast<char>('0' + shown / 10);
  *p = static_cast<char>('0' + shown % 10);
}

}  // namespace cmnmake
