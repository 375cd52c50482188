#include "interchange/float_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace {

// The length is what write_float returns, so the buffer needs no closing NUL.
std::string text_of(float v) {
  char out[cmndata::kFloatTextMax];
  return std::string(out, cmndata::write_float(v, out));
}

// Copies the pattern unchanged, which is the way to get a NaN with a chosen payload.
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
      {std::bit_cast<std::uint32_t>(1e8f), "1e+08"},  // eight trailing zeros, and then none
      {std::bit_cast<std::uint32_t>(2e9f), "2e+09"},
      {std::bit_cast<std::uint32_t>(0.0001f), "1e-04"},
      {std::bit_cast<std::uint32_t>(0.001f), "0.001"},
      {std::bit_cast<std::uint32_t>(16777216.0f), "16777216"},
      {0x00000000, "0"},
      {0x80000000, "-0"},
      {0x00000001, "1e-45"},          // the least subnormal
      {0x007FFFFF, "1.1754942e-38"},  // the largest subnormal
      {0x00800000, "1.1754944e-38"},  // the least normal
      {0x7F7FFFFF, "3.4028235e+38"},  // the largest float
      {0xFF7FFFFF, "-3.4028235e+38"},
      {0x7F800000, "INF"},
      {0xFF800000, "-INF"},
      {0x7FC00000, "NaN"},
      {0xFFC00001, "NaN"},  // sign and payload go to the sidecar
      {0x7F800001, "NaN"},  // signalling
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
      {"8e-46", 0x00000001},  // nearer the least subnormal than zero
      {"7e-46", 0x00000000},  // nearer zero
      {"1e-50", 0x00000000},  // too small: zero
      {"-1e-50", 0x80000000},
      {"Inf", 0x7F800000},
      {"-inf", 0xFF800000},
      {"Infinity", 0x7F800000},
      {"NaN", 0x7FC00000},
      {"nan", 0x7FC00000},
      {"3.5e38", std::nullopt},  // beyond single precision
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

}  // namespace
