#include "communications/value_field.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace communications {
namespace {

std::string field(float v) {
  char out[kValueFieldWidth];
  write_value_field(v, out);
  return std::string(out, kValueFieldWidth);
}

std::string field_of_bits(std::uint32_t bits) { return field(std::bit_cast<float>(bits)); }

TEST(ValueFieldTest, RoundsOnTheExactExpansion) {
  struct Case {
    float value;
    const char* text;
  };
  const std::vector<Case> cases = {
      {1234.5f, " 1.2E+03"},
      {-7.0f, "-7.0E+00"},
      {0.0456f, " 4.6E-02"},
      {100.0f, " 1.0E+02"},
      {0.995f, " 1.0E+00"},   // stored as 0.99500000477
      {9.96f, " 1.0E+01"},    // the carry out of the first digit
      {-0.00051f, "-5.1E-04"},
      {0.0f, "  .0E+00"},
      {-0.0f, "  .0E+00"},
      {std::numeric_limits<float>::max(), " 3.4E+38"},
      // Exact halfway cases go away from zero.
      {1.25f, " 1.3E+00"},
      {0.125f, " 1.3E-01"},
      {-0.375f, "-3.8E-01"},
      {99.5f, " 1.0E+02"},
      {-9.75f, "-9.8E+00"},
      {1.5f, " 1.5E+00"},
      // Just below and just above a halfway decimal: only the exact digits decide.
      {9.95f, " 9.9E+00"},    // 9.9499998...
      {1.15f, " 1.1E+00"},    // 1.1499999...
      {1.35f, " 1.4E+00"},    // 1.3500000...
      {std::nextafter(1.25f, 0.0f), " 1.2E+00"},
      {std::nextafter(1.25f, 2.0f), " 1.3E+00"},
      // The ends of the exponent range, subnormals through the same steps.
      {std::numeric_limits<float>::min(), " 1.2E-38"},
      {std::numeric_limits<float>::denorm_min(), " 1.4E-45"},
      {-std::numeric_limits<float>::denorm_min(), "-1.4E-45"},
      {1.0e-40f, " 1.0E-40"},
      {1.0e38f, " 1.0E+38"},
      {9.999e9f, " 1.0E+10"},
      {16777216.0f, " 1.7E+07"},
      {1.0f, " 1.0E+00"},
      {0.1f, " 1.0E-01"},
      {-123456.0f, "-1.2E+05"},
  };
  for (const Case& c : cases) EXPECT_EQ(field(c.value), c.text) << "value " << c.value;
}

TEST(ValueFieldTest, NonFiniteValuesAreMarked) {
  struct Case {
    std::uint32_t bits;
    const char* text;
  };
  const std::vector<Case> cases = {
      {0x7F800000, "*#INF***"}, {0xFF800000, "*#INF***"}, {0xFFC00000, "*#IND***"},
      {0x7FC00000, "*#NAN***"}, {0x7F800001, "*#NAN***"}, {0xFFC00001, "*#NAN***"},
      {0xFFFFFFFF, "*#NAN***"},
  };
  for (const Case& c : cases) EXPECT_EQ(field_of_bits(c.bits), c.text) << std::hex << c.bits;
}

// The whole decimal expansion of a finite non-zero float, by schoolbook
// arithmetic on digit strings: its digits and the power of ten of the first.
struct Expansion {
  std::string digits;
  int exponent;
};

void multiply(std::string& digits, int factor) {
  int carry = 0;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    int d = (*it - '0') * factor + carry;
    *it = static_cast<char>('0' + d % 10);
    carry = d / 10;
  }
  while (carry > 0) {
    digits.insert(digits.begin(), static_cast<char>('0' + carry % 10));
    carry /= 10;
  }
}

Expansion expand(float v) {
  std::uint32_t bits = std::bit_cast<std::uint32_t>(v) & 0x7FFFFFFF;
  int biased = static_cast<int>(bits >> 23);
  std::uint32_t m = biased == 0 ? (bits & 0x7FFFFF) : ((bits & 0x7FFFFF) | 0x800000);
  int q = (biased == 0 ? 1 : biased) - 150;
  std::string digits = std::to_string(m);
  if (q >= 0) {
    for (int i = 0; i < q; ++i) multiply(digits, 2);
    return {digits, static_cast<int>(digits.size()) - 1};
  }
  // m / 2^s = m * 5^s / 10^s
  for (int i = 0; i < -q; ++i) multiply(digits, 5);
  return {digits, static_cast<int>(digits.size()) - 1 + q};
}

std::string reference_field(float v) {
  if (v == 0.0f) return "  .0E+00";
  Expansion e = expand(v);
  e.digits += "00";
  int two = (e.digits[0] - '0') * 10 + (e.digits[1] - '0');
  int exponent = e.exponent;
  if (e.digits[2] >= '5') ++two;
  if (two == 100) {
    two = 10;
    ++exponent;
  }
  std::string text = std::signbit(v) ? "-" : " ";
  text += std::to_string(two / 10) + "." + std::to_string(two % 10) + "E" + (exponent < 0 ? "-" : "+");
  int shown = std::abs(exponent);
  text += std::to_string(shown / 10) + std::to_string(shown % 10);
  return text;
}

TEST(ValueFieldTest, AgreesWithTheDigitStringReference) {
  std::mt19937 random(20261224);
  int checked = 0;
  auto check = [&](std::uint32_t bits) {
    const float v = std::bit_cast<float>(bits);
    ASSERT_EQ(field(v), reference_field(v)) << std::hex << "bits " << bits;
    ++checked;
  };
  // Every finite exponent, both signs, with its edge significands and some
  // drawn at random.
  for (std::uint32_t sign : {0u, 0x80000000u})
    for (std::uint32_t exponent = 0; exponent < 0xFF; ++exponent) {
      for (std::uint32_t significand : {0u, 1u, 0x400000u, 0x7FFFFFu}) check(sign | exponent << 23 | significand);
      for (int n = 0; n < 16; ++n) check(sign | exponent << 23 | (static_cast<std::uint32_t>(random()) & 0x7FFFFF));
    }
  // A fixed number of finite patterns drawn evenly over all of them.
  for (int drawn = 0; drawn < 60000;) {
    const auto bits = static_cast<std::uint32_t>(random());
    if (((bits >> 23) & 0xFF) == 0xFF) continue;
    check(bits);
    ++drawn;
  }
  // Three-digit decimals ending in 5, at every power of ten: the float nearest
  // to each lies just below or just above the halfway point.
  for (int n = 105; n < 1000; n += 10)
    for (int e = -47; e <= 35; ++e) {
      float v = static_cast<float>(n * std::pow(10.0, e));
      ASSERT_EQ(field(v), reference_field(v)) << v;
      ++checked;
    }
  RecordProperty("values_checked", checked);
}

}  // namespace
}  // namespace communications
