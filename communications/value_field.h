#pragma once
// The 8-character rendering of a single-precision value in the
// communications file: one digit, the point, one digit and a two-digit
// exponent, rounded on the value's exact decimal expansion.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "communications/communications_format.h"

namespace communications {

// The tables of write_value_field, made once in value_field.cc.
namespace value_field_detail {

__extension__ typedef unsigned __int128 u128;

// A finite non-zero float is m * 2^q with m in [2^23, 2^24) once a subnormal's
// significand is shifted up; q runs from -172 (the smallest subnormal,
// shifted) to 104. Each q has one row of this table.
inline constexpr int kLeastQ = -172;
inline constexpr int kGreatestQ = 104;

// For the floats of one q, |value| * 10^(2 - exponent) is m times a constant
// c; `multiplier` is c * 2^(64 + shift) rounded up to 64 bits, so that the
// high half of m * multiplier, shifted right by `shift`, is the floor of
// m * c: the first three digits of the exact expansion, cut, not rounded.
// `exponent` is floor(log10(2^(q + 23))), the decimal exponent of the
// smallest of these floats; the largest (below 2^(q + 24)) may have the next.
// That this floor is exact for every float is checked over all of them by
// the test ValueFieldAll.
struct Scaling {
  std::uint64_t multiplier;
  int shift;
  int exponent;
};

extern const std::array<Scaling, kGreatestQ - kLeastQ + 1> kScalings;

// The field's eight characters are put together from three pieces, each a
// word of eight bytes that holds its characters in their places and zero
// bytes elsewhere: the sign, "d.dE" for the two digits (10 to 99), and "+dd"
// or "-dd" for every exponent a float can have (-45 for the smallest
// subnormal to 38).
using FieldWord = std::uint64_t;
static_assert(kValueFieldWidth == sizeof(FieldWord));
inline constexpr int kLeastExponent = -45;
inline constexpr int kGreatestExponent = 38;
extern const std::array<FieldWord, 2> kSignWords;
extern const std::array<FieldWord, 100> kDigitWords;
extern const std::array<FieldWord, kGreatestExponent - kLeastExponent + 1> kExponentWords;

void write_non_finite(std::uint32_t bits, char* out);

}  // namespace value_field_detail

// Writes exactly kValueFieldWidth characters to `out`. Inline: the writer
// calls it for every value in the file.
inline void write_value_field(float value, char* out) {
  using namespace value_field_detail;
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
  const int biased_exponent = static_cast<int>((bits >> 23) & 0xFF);
  const std::uint32_t fraction = bits & 0x7FFFFF;
  if (biased_exponent == 0xFF) {
    write_non_finite(bits, out);
    return;
  }
  std::uint32_t m = fraction | 0x800000u;
  int q = biased_exponent - 150;
  if (biased_exponent == 0) {
    if (fraction == 0) {
      std::memcpy(out, "  .0E+00", kValueFieldWidth);
      return;
    }
    const int up = std::countl_zero(fraction) - 8;
    m = fraction << up;
    q = -149 - up;
  }

  const Scaling& s = kScalings[static_cast<std::size_t>(q - kLeastQ)];
  auto three = static_cast<std::uint32_t>(static_cast<std::uint64_t>((u128{m} * s.multiplier) >> 64) >> s.shift);
  // From the top of the range of m the floor has four digits and the value
  // the next exponent; a tenth of the floor is the floor of a tenth. Which
  // one is a coin toss, so both are made and one picked without a branch.
  const std::uint32_t tenth = three / 10;
  const bool four = three >= 1000;
  three = four ? tenth : three;
  int exponent = s.exponent + (four ? 1 : 0);
  // Half up on the exact digits; a carry out of the first digit (9.96) gives 1.0.
  unsigned two = (three + 5) / 10;
  if (two == 100) {
    two = 10;
    ++exponent;
  }

  const FieldWord word =
      kSignWords[bits >> 31] | kDigitWords[two] | kExponentWords[static_cast<std::size_t>(exponent - kLeastExponent)];
  std::memcpy(out, &word, kValueFieldWidth);
}

}  // namespace communications
