#pragma once
// The number rule that every reader of numbers in text shares: an optional
// sign, decimal digits with at most one decimal point, and an optional
// exponent (a letter, an optional sign, digits). Each reader keeps its own
// rules on top: which characters are passed over inside a number, which
// letters start an exponent, what may follow, and how the value is rounded.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cmn {

struct NumberSyntax {
  // Passed over wherever they stand, before the sign and between any two
  // characters of the number: the dialogue's blanks, the text reader's tabs.
  std::string_view skipped;
  std::string_view exponent_letters = "EeDd";
};

struct ScannedNumber {
  bool negative = false;
  bool has_digits = false;           // at least one digit before the exponent
  bool has_exponent = false;         // an exponent letter was taken
  bool exponent_has_digits = false;  // and digits after it
  // Index of the first character that cannot continue the number, after the
  // skipped characters that follow it.
  std::size_t end = 0;
  // The value is significand x 10^exponent: the digits without leading zeros
  // (empty for zero) and the decimal exponent of the last of them.
  std::string significand;
  long exponent = 0;
};

ScannedNumber scan_number(std::string_view text, const NumberSyntax& syntax);

// The nearest single or double value, rounded once from the exact decimal
// value; a value too small for the type reads as zero of the number's sign.
// Nothing when it is too large.
std::optional<float> nearest_float(const ScannedNumber& number);
std::optional<double> nearest_double(const ScannedNumber& number);

// The powers of ten that a double holds exactly.
inline constexpr std::array<double, 23> kExactPowersOfTen = [] {
  std::array<double, 23> powers{};
  double p = 1;
  for (double& power : powers) {
    power = p;
    p *= 10;
  }
  return powers;
}();

// digits x 10^exponent where the digits and the power of ten are both exact
// in the type: one multiplication or division then rounds as the full
// conversion does. Nothing otherwise, for nearest_float or nearest_double to
// decide.
inline std::optional<double> exact_double(std::uint64_t digits, long exponent) {
  // A branch for each sign: export asks this of every value it writes.
  if (digits > (std::uint64_t{1} << 53)) return std::nullopt;
  const auto d = static_cast<double>(digits);
  if (exponent >= 0 && exponent <= 22) return d * kExactPowersOfTen[static_cast<std::size_t>(exponent)];
  if (exponent < 0 && exponent >= -22) return d / kExactPowersOfTen[static_cast<std::size_t>(-exponent)];
  return std::nullopt;
}
inline std::optional<float> exact_float(std::uint64_t digits, long exponent) {
  if (digits > (std::uint64_t{1} << 24) || exponent < -10 || exponent > 10) return std::nullopt;
  const auto power =
      static_cast<float>(kExactPowersOfTen[static_cast<std::size_t>(exponent < 0 ? -exponent : exponent)]);
  return exponent < 0 ? static_cast<float>(digits) / power : static_cast<float>(digits) * power;
}

}  // namespace cmn
