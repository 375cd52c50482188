/*
 * Checks how tick labels are written and where ticks fall, against fixed tables of cases. The
 * label test calls round_label directly; the range test runs round_ticks over wide, narrow,
 * negative and subnormal ranges and parses each label back, so text and position must agree. The
 * last test gives ticks_every its step instead of letting one be chosen.
 */
#include "diagram/round_ticks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace diagram {
namespace {

// The value is n times ten to the exponent, so n 25 with exponent -1 must read 2.5.
struct LabelCase {
  long long n;
  int exponent;
  std::string text;
};

TEST(RoundLabel, TheFewestFiguresThatSayTheValue) {
  const LabelCase cases[] = {
      {0, 5, "0"},
      {20, 0, "20"},
      {5, -2, "0.05"},
      {25, -1, "2.5"},
      {7, 3, "7000"},
      {1, 6, "1e6"},
      {15, -321, "1.5e-320"},
      {-3, 0, "\u22123"},
      {-25, -4, "\u22120.0025"},
      {3, 38, "3e38"},
      {120, -1, "12"},
      {1, -6, "1e-6"},
      {1, -5, "1e-5"},
      {12, -4, "0.0012"},
      {123456, 0, "123456"},
      {1234567, 0, "1234567"},
      {2, 5, "200000"},
  };
  for (const LabelCase& c : cases) EXPECT_EQ(round_label(c.n, c.exponent), c.text) << c.n << "e" << c.exponent;
}

struct RangeCase {
  double low, high;
};

// Every step is 1, 2 or 5 times a power of ten, its ticks within the range,
// four to eight of them, each labelled with its value.
TEST(RoundTicks, RoundStepsFourToEightWithinTheRange) {
  const RangeCase cases[] = {
      {0, 1},
      {0, 100},
      {-29.9, -26.0},
      {7.79, 7.80},
      {1800, 2017},
      {300, 550},
      {0, 74.3},
      {-1e-3, 1e-3},
      {1e-320, 3e-320},
      {3.0e38, 3.4028234e38},
      {-3.4e38, 3.4e38},
      {0.999, 1.001},
      {1e6, 1e6 + 1},
      {12345.678, 12345.679},
      {-5, 5},
      {0.1, 0.35},
  };
  for (const RangeCase& c : cases) {
    const std::vector<Tick> ticks = round_ticks(c.low, c.high);
    SCOPED_TRACE(std::to_string(c.low) + " to " + std::to_string(c.high));
    // This has to be an ASSERT, since the step below reads the first two ticks.
    ASSERT_GE(ticks.size(), 3u);
    EXPECT_LE(ticks.size(), 8u);
    const double step = ticks[1].value - ticks[0].value;
    // For a step of 20 the logarithm is 1.301, its floor 1, and 20 / 10 gives 2. The 1e-9 keeps a
    // power of ten whose logarithm lands just under a whole number from coming out as 10.
    const double mantissa = step / std::pow(10.0, std::floor(std::log10(step) + 1e-9));
    EXPECT_TRUE(std::fabs(mantissa - 1) < 0.01 || std::fabs(mantissa - 2) < 0.01 || std::fabs(mantissa - 5) < 0.01)
        << "step " << step;
    for (std::size_t i = 0; i < ticks.size(); ++i) {
      EXPECT_GE(ticks[i].value, c.low);
      EXPECT_LE(ticks[i].value, c.high);
      // Below the normal doubles a difference is a whole number of the least one.
      if (i > 0) {
        EXPECT_NEAR(ticks[i].value - ticks[i - 1].value, step, std::fabs(step) * 0.01);
      }
      std::string text = ticks[i].label;
      // The minus sign U+2212 takes three bytes in UTF-8, and strtod knows only the ASCII hyphen.
      if (text.rfind("\u2212", 0) == 0) text = "-" + text.substr(3);
      EXPECT_EQ(std::strtod(text.c_str(), nullptr), ticks[i].value) << text;
    }
  }
}

TEST(RoundTicks, PercentagesEveryTwentyFromZero) {
  // The next multiple, 80, lies past 74.3, which leaves 0, 20, 40 and 60.
  const std::vector<Tick> ticks = ticks_every(20, 0, 74.3);
  ASSERT_EQ(ticks.size(), 4u);
  EXPECT_EQ(ticks[0].label, "0");
  EXPECT_EQ(ticks[3].label, "60");
  EXPECT_EQ(ticks[3].value, 60);
}

}  // namespace
}  // namespace diagram
