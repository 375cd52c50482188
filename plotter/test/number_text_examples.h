#pragma once
// Reals with the exact text they must print as. Where a case is about one
// particular stored value it is given by its bit pattern, so that no decimal
// literal's rounding stands between the test and the value meant.

#include <array>
#include <bit>
#include <cstdint>
#include <limits>

namespace cmnplot::test {

struct NumberTextExample {
  float value;
  const char* text;
};

constexpr float from_bits(std::uint32_t bits) { return std::bit_cast<float>(bits); }

inline constexpr std::array number_text_examples{
    // Zero of either sign, and the smallest integers.
    NumberTextExample{0.0f, " 0"},
    NumberTextExample{-0.0f, " 0"},
    NumberTextExample{1.0f, " 1"},
    NumberTextExample{-1.0f, "-1"},
    // The three fixed forms: digits and zeros, a point inside, a point in front.
    NumberTextExample{1200.0f, " 1200"},
    NumberTextExample{12.5f, " 12.5"},
    NumberTextExample{0.5f, " .5"},
    NumberTextExample{0.05f, " .05"},
    NumberTextExample{-0.25f, "-.25"},
    NumberTextExample{0.1f, " .1"},
    NumberTextExample{1.0f / 3.0f, " .3333333"},
    NumberTextExample{2.0f / 3.0f, " .6666667"},
    // The layout follows the significant digits, not the size.
    NumberTextExample{0.001234f, " .001234"},
    NumberTextExample{0.001234567f, " 1.234567E-03"},
    NumberTextExample{1234567.0f, " 1234567"},
    NumberTextExample{12345678.0f, " 1.234568E+07"},
    NumberTextExample{-12345678.0f, "-1.234568E+07"},
    NumberTextExample{10000000.0f, " 1E+07"},
    NumberTextExample{1e-7f, " .0000001"},
    NumberTextExample{-1e-7f, "-.0000001"},
    NumberTextExample{1.2e-7f, " 1.2E-07"},
    NumberTextExample{1e20f, " 1E+20"},
    NumberTextExample{1234.5678f, " 1234.568"},
    NumberTextExample{-1234.567f, "-1234.567"},
    // N first: 100.0000381... scales to 100000038 and loses its last digits.
    NumberTextExample{from_bits(0x42C80005), " 100"},
    // Two-stage rounding: 2.5000004768... scales to 25000005, which rounds
    // up, though the value rounded straight to seven digits is 2.500000.
    NumberTextExample{from_bits(0x40200002), " 2.500001"},
    NumberTextExample{from_bits(0x3F9E063E), " 1.234566"},
    // The float just below 0.1 keeps seven nines and so the exponent layout.
    NumberTextExample{from_bits(0x3DCCCCCC), " 9.999999E-02"},
    // Seven nines rounding up carry into the next power of ten.
    NumberTextExample{from_bits(0x3C23D70A), " .01"},
    NumberTextExample{from_bits(0x358637BD), " .000001"},
    NumberTextExample{from_bits(0x51BA43B7), " 1E+11"},
    // The ends of the range, subnormals included.
    NumberTextExample{std::numeric_limits<float>::max(), " 3.402824E+38"},
    NumberTextExample{-std::numeric_limits<float>::max(), "-3.402824E+38"},
    NumberTextExample{std::numeric_limits<float>::min(), " 1.175494E-38"},
    NumberTextExample{from_bits(0x007FFFFF), " 1.175494E-38"},
    NumberTextExample{std::numeric_limits<float>::denorm_min(), " 1.401298E-45"},
    NumberTextExample{-std::numeric_limits<float>::denorm_min(), "-1.401298E-45"},
};

}  // namespace cmnplot::test
