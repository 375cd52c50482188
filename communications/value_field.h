#pragma once
// The 8-character rendering of a single-precision value in the
// communications file: one digit, the point, one digit and a two-digit
// exponent, rounded half up on the value's exact decimal expansion.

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
// shifted) to 104.
inline constexpr int kLeastQ = -172;
inline constexpr int kGreatestQ = 104;
inline constexpr std::size_t kOctaves = kGreatestQ - kLeastQ + 1;

// The field's eight characters are put together from three pieces, each a
// word of eight bytes that holds its characters in their places and zero
// bytes elsewhere: the sign, "d.dE" for the two digits (10 to 99), and "+dd"
// or "-dd" for the exponent.
using FieldWord = std::uint64_t;
static_assert(kValueFieldWidth == sizeof(FieldWord));

// The floats of one q (one octave) have one decimal exponent, or two: those
// from m = `kCuts[q]` on round to the next power of ten or beyond it. Each
// exponent of an octave is a Rounding, kRoundings[2 * (q - kLeastQ)] below
// the cut and the one after it from the cut on. With c = 2^q * 10^(1 -
// exponent), `multiplier` is c * 2^(64 + shift) rounded up to 64 bits, so
// that (the high half of m * multiplier, plus `half`, shifted right by
// `shift`) is m * c rounded half up: the two digits. That this is exact for
// every float is checked over all of them by the test ValueFieldAll.
struct Rounding {
  std::uint64_t multiplier;
  std::uint64_t half;  // 2^(shift - 1)
  FieldWord exponent_word;
  std::uint32_t shift;
};

extern const std::array<std::uint32_t, kOctaves> kCuts;
extern const std::array<Rounding, 2 * kOctaves> kRoundings;
extern const std::array<FieldWord, 2> kSignWords;
extern const std::array<FieldWord, 100> kDigitWords;
inline constexpr FieldWord kZeroWord =
    std::bit_cast<FieldWord>(std::array<char, kValueFieldWidth>{' ', ' ', '.', '0', 'E', '+', '0', '0'});

void write_non_finite(std::uint32_t bits, char* out);

}  // namespace value_field_detail

// Writes exactly kValueFieldWidth characters to `out`. Inline: the writer
// calls it for every value in the file. Which exponent a value of an octave
// has, and whether it is zero, follow no pattern in real data: both are
// picked by arithmetic, not by a branch the processor would guess wrong.
inline void write_value_field(float value, char* out) {
  using namespace value_field_detail;
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
  const int biased_exponent = static_cast<int>((bits >> 23) & 0xFF);
  const std::uint32_t fraction = bits & 0x7FFFFF;
  if (biased_exponent == 0xFF) [[unlikely]] {
    write_non_finite(bits, out);
    return;
  }
  // A zero goes through as the smallest normal float and is replaced at the end.
  std::uint32_t m = fraction | 0x800000u;
  int q = biased_exponent - 150;
  const std::uint32_t doubled = bits << 1;
  if (doubled - 1 < (0x800000u << 1) - 1) [[unlikely]] {
    const int up = std::countl_zero(fraction) - 8;
    m = fraction << up;
    q = -149 - up;
  }

  const auto octave = static_cast<std::size_t>(q - kLeastQ);
  const Rounding& r = kRoundings[2 * octave + (m >= kCuts[octave] ? 1 : 0)];
  const auto high = static_cast<std::uint64_t>((u128{m} * r.multiplier) >> 64);
  const auto two = static_cast<std::size_t>((high + r.half) >> r.shift);

  const FieldWord word = kSignWords[bits >> 31] | kDigitWords[two] | r.exponent_word;
  const FieldWord field = doubled == 0 ? kZeroWord : word;
  std::memcpy(out, &field, kValueFieldWidth);
}

}  // namespace communications
