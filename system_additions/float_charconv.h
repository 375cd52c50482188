#pragma once
// The floating-point to_chars and from_chars that the C++ library of Debian's
// emscripten lacks, giving what libstdc++ gives for the same calls, so that a
// program built for the browser writes the same bytes as the native one:
//
//   shortest_to_chars: std::to_chars(first, last, value), the shortest text
//     that reads back to the same value, in fixed notation when it is no
//     longer than the scientific one. Fixed notation of an integer prints its
//     exact digits (12345678901234567168, not ...000), as printf would.
//   float_from_chars: std::from_chars(first, last, value, format); a text
//     whose value lies beyond the type's range, or is not zero but rounds to
//     zero, gives result_out_of_range and leaves `value` as it was.
//
// Shortest digits come from Dragonbox, reading from fast_float, both header
// only. The results are checked against libstdc++ in
// system_additions/test/float_charconv_test.cc.

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <system_error>
#include <type_traits>

#include <dragonbox/dragonbox.h>
#include <fast_float/fast_float.h>

namespace cmn_charconv {
namespace detail {

// Wide enough for every integer that fixed notation is chosen for.
__extension__ typedef unsigned __int128 Wide;

template <typename UInt>
int decimal_length(UInt v) {
  int n = 1;
  while (v >= 10) {
    v /= 10;
    ++n;
  }
  return n;
}

// Writes the n digits of v (n = decimal_length(v)) from `out`.
template <typename UInt>
char* put_digits(char* out, UInt v, int n) {
  for (int i = n - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + static_cast<int>(v % 10));
    v /= 10;
  }
  return out + n;
}

// The exact value of a finite, positive, integer-valued float or double
// below 2^128: its significand shifted by its binary exponent.
template <typename T>
Wide exact_integer(T value) {
  using Bits = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;
  constexpr int kFractionBits = std::numeric_limits<T>::digits - 1;
  constexpr int kBias = std::numeric_limits<T>::max_exponent - 1;
  const Bits bits = __builtin_bit_cast(Bits, value);
  const int biased = static_cast<int>((bits >> kFractionBits) & ((Bits{1} << (sizeof(T) * 8 - 1 - kFractionBits)) - 1));
  Bits significand = bits & ((Bits{1} << kFractionBits) - 1);
  if (biased != 0) significand |= Bits{1} << kFractionBits;
  const int shift = (biased == 0 ? 1 : biased) - kBias - kFractionBits;
  const auto wide = static_cast<Wide>(significand);
  return shift >= 0 ? wide << shift : wide >> -shift;
}

inline bool names_infinity(const char* first, const char* last) {
  if (first != last && *first == '-') ++first;
  return first != last && (*first == 'i' || *first == 'I');
}

// Whether the digits before the exponent hold one that is not 0.
inline bool nonzero_digit(const char* first, const char* last) {
  for (; first != last && *first != 'e' && *first != 'E'; ++first) {
    if (*first >= '1' && *first <= '9') return true;
  }
  return false;
}

}  // namespace detail

template <typename T>
std::to_chars_result shortest_to_chars(char* first, char* last, T value) {
  static_assert(std::is_same_v<T, float> || std::is_same_v<T, double>);
  // A sign, 17 digits, a point, "e-308"; or an integer of 22 digits.
  char text[48];
  char* o = text;
  if (std::signbit(value)) *o++ = '-';
  if (std::isnan(value)) {
    o = static_cast<char*>(std::memcpy(o, "nan", 3)) + 3;
  } else if (std::isinf(value)) {
    o = static_cast<char*>(std::memcpy(o, "inf", 3)) + 3;
  } else if (value == 0) {
    *o++ = '0';
  } else {
    const auto decimal = jkj::dragonbox::to_decimal(std::fabs(value), jkj::dragonbox::policy::sign::ignore);
    const int n = detail::decimal_length(decimal.significand);
    const int exponent = decimal.exponent;    // value = significand x 10^exponent
    const int scientific = exponent + n - 1;  // value = d.ddd x 10^scientific
    const int magnitude = scientific < 0 ? -scientific : scientific;
    const int scientific_length = n + (n > 1 ? 1 : 0) + 2 + (magnitude >= 100 ? 3 : 2);
    const int fixed_length = scientific < 0 ? n + 1 - scientific : exponent >= 0 ? scientific + 1 : n + 1;
    if (fixed_length <= scientific_length) {
      if (exponent >= 0) {
        const detail::Wide whole = detail::exact_integer(std::fabs(value));
        o = detail::put_digits(o, whole, detail::decimal_length(whole));
      } else if (scientific >= 0) {
        char digits[24];
        detail::put_digits(digits, decimal.significand, n);
        std::memcpy(o, digits, static_cast<std::size_t>(scientific + 1));
        o += scientific + 1;
        *o++ = '.';
        std::memcpy(o, digits + scientific + 1, static_cast<std::size_t>(n - scientific - 1));
        o += n - scientific - 1;
      } else {
        *o++ = '0';
        *o++ = '.';
        for (int i = 0; i < -scientific - 1; ++i) *o++ = '0';
        o = detail::put_digits(o, decimal.significand, n);
      }
    } else {
      char digits[24];
      detail::put_digits(digits, decimal.significand, n);
      *o++ = digits[0];
      if (n > 1) {
        *o++ = '.';
        std::memcpy(o, digits + 1, static_cast<std::size_t>(n - 1));
        o += n - 1;
      }
      *o++ = 'e';
      *o++ = scientific < 0 ? '-' : '+';
      o = detail::put_digits(o, static_cast<unsigned>(magnitude), magnitude >= 100 ? 3 : 2);
    }
  }
  const auto size = static_cast<std::size_t>(o - text);
  if (static_cast<std::size_t>(last - first) < size) return {last, std::errc::value_too_large};
  std::memcpy(first, text, size);
  return {first + size, std::errc()};
}

template <typename T>
std::from_chars_result float_from_chars(const char* first, const char* last, T& value,
                                        std::chars_format format = std::chars_format::general) {
  static_assert(std::is_same_v<T, float> || std::is_same_v<T, double>);
  fast_float::chars_format wanted = fast_float::chars_format::general;
  if (format == std::chars_format::fixed) wanted = fast_float::chars_format::fixed;
  if (format == std::chars_format::scientific) wanted = fast_float::chars_format::scientific;
  // No caller reads hexadecimal floats, and fast_float does not.
  if (format == std::chars_format::hex) return {first, std::errc::invalid_argument};
  T parsed{};
  const auto result = fast_float::from_chars(first, last, parsed, wanted);
  if (result.ec != std::errc()) return {result.ptr, result.ec};
  if (std::isinf(parsed) && !detail::names_infinity(first, result.ptr)) {
    return {result.ptr, std::errc::result_out_of_range};
  }
  if (parsed == 0 && detail::nonzero_digit(first, result.ptr)) return {result.ptr, std::errc::result_out_of_range};
  value = parsed;
  return {result.ptr, std::errc()};
}

}  // namespace cmn_charconv
