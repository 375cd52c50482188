#include "interchange/float_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

namespace {

std::string text_of(float v) {
  char out[cmndata::kFloatTextMax];
  return std::string(out, cmndata::write_float(v, out));
}

float from_bits(std::uint32_t bits) { return std::bit_cast<float>(bits); }

TEST(FloatText, WritesTheShortestTextThatReadsBack) {
  struct Case {
    std::uint32_t bits;
    const char* text;
  };
  const Case cases[] = {
      {std::bit_cast<std::uint32_t>(0.1f), "0.1"},
      {std::bit_cast<std::uint32_t>(1.5f), "1.5"},
      {std::bit_cast<std::uint32_t>(-7.0f), "-7"},
      {std::bit_cast<std::uint32_t>(100.0f), "100"},
      {std::bit_cast<std::uint32_t>(1234.5f), "1234.5"},
      {std::bit_cast<std::uint32_t>(1e10f), "1e+10"},
      {std::bit_cast<std::uint32_t>(0.0001f), "1e-04"},
      {std::bit_cast<std::uint32_t>(0.001f), "0.001"},
      {std::bit_cast<std::uint32_t>(16777216.0f), "16777216"},
      {0x00000000, "0"},
      {0x80000000, "-0"},
      {0x00000001, "1e-45"},                // the least subnormal
      {0x007FFFFF, "1.1754942e-38"},        // the largest subnormal
      {0x00800000, "1.1754944e-38"},        // the least normal
      {0x7F7FFFFF, "3.4028235e+38"},        // the largest float
      {0xFF7FFFFF, "-3.4028235e+38"},
      {0x7F800000, "INF"},
      {0xFF800000, "-INF"},
      {0x7FC00000, "NaN"},
      {0xFFC00001, "NaN"},                  // sign and payload go to the sidecar
      {0x7F800001, "NaN"},                  // signalling
      // Its shortest text 7.038531e-26 is, read as double, exactly a midpoint
      // between two floats, and rounds to the wrong one from there.
      {0x15AE43FD, "7.0385307e-26"},
      {0x95AE43FD, "-7.0385307e-26"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text_of(from_bits(c.bits)), c.text) << std::hex << c.bits;
  }
}

TEST(FloatText, ReadsNumbersAndTheSpellingsOfReaders) {
  struct Case {
    const char* text;
    std::optional<std::uint32_t> bits;  // nothing: refused
  };
  const Case cases[] = {
      {"0.1", std::bit_cast<std::uint32_t>(0.1f)},
      {"+2.5", std::bit_cast<std::uint32_t>(2.5f)},
      {"-0", 0x80000000},
      {".5", std::bit_cast<std::uint32_t>(0.5f)},
      {"5.", std::bit_cast<std::uint32_t>(5.0f)},
      {"1E3", std::bit_cast<std::uint32_t>(1000.0f)},
      {"3.4028235e+38", 0x7F7FFFFF},
      {"1e-45", 0x00000001},
      {"8e-46", 0x00000001},       // nearer the least subnormal than zero
      {"7e-46", 0x00000000},       // nearer zero
      {"1e-50", 0x00000000},       // too small: zero
      {"-1e-50", 0x80000000},
      {"Inf", 0x7F800000},
      {"-inf", 0xFF800000},
      {"Infinity", 0x7F800000},
      {"NaN", 0x7FC00000},
      {"nan", 0x7FC00000},
      {"3.5e38", std::nullopt},    // beyond single precision
      {"1e39", std::nullopt},
      {"-1e400", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"NA", std::nullopt},
      {"1.2.3", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"0x10", std::nullopt},
      {"1e", std::nullopt},
      {"--1", std::nullopt},
      {"+-1", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<float> v = cmndata::parse_float(c.text);
    ASSERT_EQ(v.has_value(), c.bits.has_value()) << c.text;
    if (v) {
      EXPECT_EQ(std::bit_cast<std::uint32_t>(*v), *c.bits) << c.text;
    }
  }
}

// The plain texts that take the exact road, and those just beyond it, read as
// the general reader reads them.
TEST(FloatText, PlainTextsReadAsTheGeneralReaderReadsThem) {
  const char* const digit_strings[] = {"1",        "7",        "12345",     "16777215",   "16777216",
                                       "16777217", "33554431", "99999999",  "123456789",  "1234567891",
                                       "0001",     "100000",   "987654321", "4294967297", "0"};
  int checked = 0;
  for (const char* digits : digit_strings) {
    const std::string d = digits;
    for (int exponent = -14; exponent <= 14; ++exponent) {
      std::vector<std::string> texts = {d + "e" + std::to_string(exponent), d + (exponent < 0 ? "E" : "E+") + std::to_string(exponent)};
      for (std::size_t point = 0; point <= d.size(); ++point) {
        texts.push_back(d.substr(0, point) + "." + d.substr(point) + "e" + std::to_string(exponent));
      }
      if (exponent == 0) texts.push_back(d);
      for (const std::string& text : texts) {
        float expected = 0;
        const auto r = std::from_chars(text.data(), text.data() + text.size(), expected);
        ASSERT_TRUE(r.ec == std::errc() && r.ptr == text.data() + text.size()) << text;
        for (const std::string& signed_text : {text, "-" + text}) {
          const std::optional<float> v = cmndata::parse_float(signed_text);
          ASSERT_TRUE(v.has_value()) << signed_text;
          const float want = signed_text[0] == '-' ? -expected : expected;
          EXPECT_EQ(std::bit_cast<std::uint32_t>(*v), std::bit_cast<std::uint32_t>(want)) << signed_text;
          ++checked;
        }
      }
    }
  }
  EXPECT_GT(checked, 4000);
}

}  // namespace
