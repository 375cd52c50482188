#include "interchange/float_text.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <system_error>

#include <dragonbox/dragonbox.h>

#include "common/number_scan.h"

namespace cmndata {
namespace {

using cmn::kExactPowersOfTen;

constexpr int kMaxDigits = 9;  // enough for every float to read back directly

int digit_count(std::uint32_t n) {
  int count = 1;
  while (n >= 10) {
    n /= 10;
    ++count;
  }
  return count;
}

// The rare value beyond the exact road, read back from its text.
[[gnu::noinline]] double nearest_double_read(std::uint32_t digits, int exponent) {
  // Ten digits at most, the letter, a sign and four digits at most.
  char text[32];
  char* const letter = std::to_chars(text, text + 16, digits).ptr;
  *letter = 'e';
  char* const end = std::to_chars(letter + 1, text + sizeof text, exponent).ptr;
  double value = 0;
  std::from_chars(text, end, value);
  return value;
}

// The double nearest to digits x 10^exponent, as a reader of double
// precision gets it. Inline: write_float asks it of every value.
[[gnu::always_inline]] inline double nearest_double(std::uint32_t digits, int exponent) {
  if (const std::optional<double> exact = cmn::exact_double(digits, exponent)) return *exact;
  return nearest_double_read(digits, exponent);
}

bool same_bits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

// Whether digits x 10^exponent gives `value` back by both roads.
bool reads_back(std::uint32_t digits, int exponent, float value) {
  char text[32];
  const int n = std::snprintf(text, sizeof text, "%ue%d", digits, exponent);
  float direct = 0;
  const auto r = std::from_chars(text, text + n, direct);
  if (r.ec != std::errc() || !same_bits(direct, value)) return false;
  return same_bits(static_cast<float>(nearest_double(digits, exponent)), value);
}

struct Decimal {
  std::uint32_t digits = 0;  // no trailing zeros needed
  int exponent = 0;
};

// For the values whose shortest text rounds twice on the way through double:
// the closest text of the fewest digits that reads back by both roads. Nine
// digits always do, being far closer to the value than to either midpoint.
[[gnu::noinline]] Decimal longer_decimal(float magnitude, int shortest_digits) {
  for (int precision = shortest_digits; precision <= kMaxDigits; ++precision) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*e", precision - 1, static_cast<double>(magnitude));
    // "d.ddde±x": the nearest decimal of `precision` digits.
    std::uint32_t nearest = 0;
    const char* p = text;
    for (; *p != 'e'; ++p) {
      if (*p != '.') nearest = nearest * 10 + static_cast<std::uint32_t>(*p - '0');
    }
    const int exponent = std::atoi(p + 1) - (precision - 1);
    const std::uint32_t least = precision == 1 ? 1 : static_cast<std::uint32_t>(kExactPowersOfTen[precision - 1]);
    const std::uint32_t most = static_cast<std::uint32_t>(kExactPowersOfTen[precision]) - 1;
    // The candidates of this length around the nearest, nearest first.
    for (std::uint32_t step = 0; step <= 10; ++step) {
      for (int side : {-1, 1}) {
        if (step == 0 && side == 1) continue;
        const std::int64_t candidate = static_cast<std::int64_t>(nearest) + side * static_cast<std::int64_t>(step);
        if (candidate < least || candidate > most) continue;
        const auto digits = static_cast<std::uint32_t>(candidate);
        if (reads_back(digits, exponent, magnitude)) return {digits, exponent};
      }
    }
  }
  // Not reached: nine digits always read back.
  return {0, 0};
}

// Up to 15 trailing zeros (a float's digits have at most 8) taken off in four
// steps of 8, 4, 2 and 1 without a branch: a loop that stops after a varying
// count mispredicts on most values. A number is a multiple of 10^k exactly
// when its product with the inverse of 5^k, rotated right by k bits, is at
// most (2^32 - 1) / 10^k; the rotated product is then the quotient.
Decimal without_trailing_zeros(std::uint32_t digits, int exponent) {
  const auto step = [&](std::uint32_t inverse_of_5k, int k, std::uint32_t most) {
    const std::uint32_t quotient = std::rotr(digits * inverse_of_5k, k);
    const bool divides = quotient <= most;
    digits = divides ? quotient : digits;
    exponent += divides ? k : 0;
  };
  step(0x22e90e21u, 8, 42u);
  step(0x3afb7e91u, 4, 429496u);
  step(0xc28f5c29u, 2, 42949672u);
  step(0xcccccccdu, 1, 429496729u);
  return {digits, exponent};
}

// Every copy is of a fixed size, past the text's end into the room the
// caller gives (kFloatTextMax): cheaper than copies of the exact length.
std::size_t write_decimal(bool negative, Decimal d, float magnitude, char* out) {
  char digits[16];
  const int n = static_cast<int>(std::to_chars(digits, digits + sizeof digits, d.digits).ptr - digits);
  const int point = n + d.exponent;  // digits before the decimal point
  const int shown_exponent = point - 1;
  constexpr int exponent_digits = 2;  // a float's exponent never needs more; printf writes at least two
  const int scientific_length = n + (n > 1 ? 1 : 0) + 2 + exponent_digits;
  int fixed_length;
  if (d.exponent >= 0) {
    fixed_length = n + d.exponent;
  } else if (point > 0) {
    fixed_length = n + 1;
  } else {
    fixed_length = 2 - point + n;
  }
  char* o = out;
  if (negative) *o++ = '-';
  if (fixed_length <= scientific_length) {
    if (d.exponent > 0) {
      // A whole number as long as the digits and their zeros: its exact
      // value reads the same and says more.
      o = std::to_chars(o, o + 16, static_cast<std::uint64_t>(magnitude)).ptr;
    } else if (d.exponent == 0) {
      std::memcpy(o, digits, 16);
      o += n;
    } else if (point > 0) {
      // At most 8 digits after the point: nine digits in all, one before it.
      std::memcpy(o, digits, 16);
      o[point] = '.';
      std::memcpy(o + point + 1, digits + point, 8);
      o += n + 1;
    } else {
      // Fixed only while at most three zeros follow the point.
      std::memcpy(o, "0.000", 5);
      o += 2 - point;
      std::memcpy(o, digits, 16);
      o += n;
    }
  } else {
    o[0] = digits[0];
    if (n > 1) {
      o[1] = '.';
      std::memcpy(o + 2, digits + 1, 8);
      o += n + 1;
    } else {
      o += 1;
    }
    *o++ = 'e';
    *o++ = shown_exponent < 0 ? '-' : '+';
    const int x = std::abs(shown_exponent);
    *o++ = static_cast<char>('0' + x / 10);
    *o++ = static_cast<char>('0' + x % 10);
  }
  return static_cast<std::size_t>(o - out);
}

bool equal_ignoring_case(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

}  // namespace

std::size_t write_float(float value, char* out) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
  const bool negative = (bits >> 31) != 0;
  if ((bits & 0x7F800000u) == 0x7F800000u) {
    const char* text = (bits & 0x007FFFFFu) != 0 ? "NaN" : negative ? "-INF" : "INF";
    const std::size_t n = std::strlen(text);
    std::memcpy(out, text, n);
    return n;
  }
  if ((bits & 0x7FFFFFFFu) == 0) {
    if (negative) {
      out[0] = '-';
      out[1] = '0';
      return 2;
    }
    out[0] = '0';
    return 1;
  }
  // Trailing zeros are few in measured values: removing them here is
  // cheaper than the library's general removal.
  const auto shortest = jkj::dragonbox::to_decimal(value, jkj::dragonbox::policy::trailing_zero::ignore);
  Decimal d = without_trailing_zeros(shortest.significand, shortest.exponent);
  const float magnitude = std::fabs(value);
  if (!same_bits(static_cast<float>(nearest_double(d.digits, d.exponent)), magnitude)) {
    d = longer_decimal(magnitude, digit_count(d.digits));
  }
  return write_decimal(negative, d, magnitude, out);
}

std::optional<float> parse_float(std::string_view text) {
  bool negative = false;
  std::string_view rest = text;
  if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
    negative = rest[0] == '-';
    rest.remove_prefix(1);
  }
  if (rest.empty()) return std::nullopt;
  const char first = rest[0];
  if (!((first >= '0' && first <= '9') || first == '.')) {
    // The spellings of R and pandas, and the C library's.
    float special;
    if (equal_ignoring_case(rest, "inf") || equal_ignoring_case(rest, "infinity")) {
      special = std::numeric_limits<float>::infinity();
    } else if (equal_ignoring_case(rest, "nan")) {
      special = std::numeric_limits<float>::quiet_NaN();
    } else {
      return std::nullopt;
    }
    return negative ? -special : special;
  }
  float value = 0;
  const auto r = std::from_chars(rest.data(), rest.data() + rest.size(), value, std::chars_format::general);
  if (r.ptr != rest.data() + rest.size()) return std::nullopt;
  if (r.ec == std::errc::result_out_of_range) {
    // Too large, or too small for even a subnormal: the shared rule tells
    // which, and gives the zero of the number's sign for the second.
    const cmn::ScannedNumber scanned = cmn::scan_number(rest, {});
    const std::optional<float> nearest = cmn::nearest_float(scanned);
    if (!nearest || std::isinf(*nearest)) return std::nullopt;
    value = *nearest;
  } else if (r.ec != std::errc()) {
    return std::nullopt;
  }
  if (std::isinf(value)) return std::nullopt;
  return negative ? -value : value;
}

}  // namespace cmndata
