// The browser build's float to_chars and from_chars against libstdc++'s, on
// the values where their rules turn (fixed against scientific, exact
// integers, the ends of the range) and on millions of random ones.

#include "system_additions/float_charconv.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// The text our shortest_to_chars gives. A failure comes back as the word error, which no number is
// written as, so a failure on one side alone still breaks the comparison. The longest shortest
// text of a double, such as -1.7976931348623157e+308, has 24 characters, so 64 leaves room.
template <typename T>
std::string ours(T value) {
  char text[64];
  const auto r = cmn_charconv::shortest_to_chars(text, text + sizeof text, value);
  return r.ec == std::errc() ? std::string(text, r.ptr) : "error";
}

template <typename T>
std::string libstdcxx(T value) {
  char text[64];
  const auto r = std::to_chars(text, text + sizeof text, value);
  return r.ec == std::errc() ? std::string(text, r.ptr) : "error";
}

// Texts are compared, so 0 and -0, equal as numbers, count as different. A failed ASSERT leaves
// only this helper: the caller's loop goes on to its next value.
template <typename T>
void expect_same_text(T value) {
  const std::string want = libstdcxx(value);
  ASSERT_EQ(ours(value), want) << "bits " << std::hex
                               << std::bit_cast<std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>(
                                      value);
}

// What one read left behind, with float bits widened to 64 so that both types share it. Comparing
// bits keeps 0 apart from -0 and lets a NaN equal itself, which == on doubles would not.
struct ReadOutcome {
  std::uint64_t bits = 0;
  long consumed = 0;
  int error = 0;
  bool operator==(const ReadOutcome&) const = default;
};

template <typename T>
ReadOutcome read_ours(const std::string& text, std::chars_format format) {
  // The start value shows whether a failed read touched its output: std::from_chars leaves it
  // alone on an error, so ours must return the bits of -7.25 as well. Float and double both hold
  // it exactly.
  T value = static_cast<T>(-7.25);
  const auto r = cmn_charconv::float_from_chars(text.data(), text.data() + text.size(), value, format);
  return {std::bit_cast<std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>(value), r.ptr - text.data(),
          static_cast<int>(r.ec)};
}

template <typename T>
ReadOutcome read_libstdcxx(const std::string& text, std::chars_format format) {
  // Must be the same start value as in read_ours, or failed reads would count as differences.
  T value = static_cast<T>(-7.25);
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value, format);
  return {std::bit_cast<std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>(value), r.ptr - text.data(),
          static_cast<int>(r.ec)};
}

void expect_same_reading(const std::string& text) {
  // The format decides where reading stops: 1e5 is consumed whole under general and scientific,
  // but fixed takes just the 1. A text without an exponent, such as 5., is an error under
  // scientific.
  for (const auto format : {std::chars_format::general, std::chars_format::fixed, std::chars_format::scientific}) {
    const ReadOutcome d = read_ours<double>(text, format);
    const ReadOutcome f = read_ours<float>(text, format);
    ASSERT_TRUE(d == read_libstdcxx<double>(text, format))
        << "double '" << text << "' format " << static_cast<int>(format) << ": bits " << std::hex << d.bits
        << " consumed " << std::dec << d.consumed << " error " << d.error;
    ASSERT_TRUE(f == read_libstdcxx<float>(text, format))
        << "float '" << text << "' format " << static_cast<int>(format) << ": bits " << std::hex << f.bits
        << " consumed " << std::dec << f.consumed << " error " << f.error;
  }
}

TEST(FloatCharconv, TextWhereTheRulesTurn) {
  // The shorter notation wins: 100 stays fixed, while 1e5 becomes 1e+05, one character less than
  // 100000. 0.001 and 1e-03 tie at five, which goes to fixed. 9007199254740993 rounds to 2^53
  // before the product, which is thus 2^56: fixed writes it in full as 72057594037927936, although
  // sixteen digits would identify it.
  const double doubles[] = {0.0,
                            -0.0,
                            1.0,
                            -1.0,
                            0.1,
                            1.0 / 3,
                            100,
                            1e5,
                            123456,
                            1234567,
                            1e15,
                            1e16,
                            1e17,
                            1e21,
                            1e22,
                            1e23,
                            2e21,
                            9007199254740992.0,
                            9007199254740993.0 * 8,
                            123456789012345680.0,
                            12345678901234567890.0,
                            99999999999999999999.0,
                            1e-4,
                            1.5e-4,
                            0.001,
                            1.2345e-5,
                            1e99,
                            1e100,
                            1e-99,
                            1e-100,
                            1e300,
                            1e-300,
                            std::numeric_limits<double>::max(),
                            std::numeric_limits<double>::min(),
                            std::numeric_limits<double>::denorm_min(),
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN(),
                            -std::numeric_limits<double>::quiet_NaN()};
  for (const double v : doubles) expect_same_text(v);
  // 123456790.0f really holds 123456792, as floats there lie 8 apart; both spellings take nine
  // characters, and the one nearest the value is due.
  const float floats[] = {0.0f,
                          -0.0f,
                          1.0f,
                          0.1f,
                          1e10f,
                          16777217.0f * 4,
                          123456790.0f,
                          3.4e38f,
                          1e-5f,
                          1e-4f,
                          1e13f,
                          1e14f,
                          99999999999999.0f,
                          std::numeric_limits<float>::max(),
                          std::numeric_limits<float>::min(),
                          std::numeric_limits<float>::denorm_min(),
                          std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::quiet_NaN(),
                          -std::numeric_limits<float>::quiet_NaN()};
  for (const float v : floats) expect_same_text(v);
}

TEST(FloatCharconv, TextOfRandomValues) {
  std::mt19937_64 random(20261225);
  for (int i = 0; i < 2'000'000; ++i) {
    // Random bit patterns rather than random numbers: each exponent is equally likely, so
    // subnormals, infinities and NaNs turn up too. About one float in 256 has the all-ones
    // exponent of infinity and NaN.
    expect_same_text(std::bit_cast<float>(static_cast<std::uint32_t>(random())));
    expect_same_text(std::bit_cast<double>(random()));
  }
  // Where fixed notation wins with digits the shortest text does not have:
  // integers beyond 2^53, and short significands at every exponent.
  std::uniform_real_distribution<double> log_magnitude(15.9, 22.5);
  std::uniform_int_distribution<std::uint64_t> significand(1, 99'999'999'999'999'999ULL);
  std::uniform_int_distribution<int> exponent(-30, 30);
  for (int i = 0; i < 300'000; ++i) {
    expect_same_text(std::floor(std::pow(10.0, log_magnitude(random))));
    // Eight powers of ten lower, from about 8e7 to 3e14, because float stops holding every integer
    // at 2^24, about 1.7e7.
    expect_same_text(static_cast<float>(std::floor(std::pow(10.0, log_magnitude(random) - 8))));
    // Drops i % 17 trailing digits to vary the length: 12345678901234567 divided by 10^14 leaves
    // 123. A small draw can come out as 0, which is still a valid text.
    const std::uint64_t digits = significand(random) / static_cast<std::uint64_t>(std::pow(10.0, i % 17));
    const std::string text = std::to_string(digits) + "e" + std::to_string(exponent(random));
    expect_same_text(std::strtod(text.c_str(), nullptr));
    // Read straight from the text, not narrowed from the double, which could round twice. The
    // largest texts, near 1e47, exceed float and give infinity.
    expect_same_text(std::strtof(text.c_str(), nullptr));
  }
}

TEST(FloatCharconv, TooSmallABufferIsReportedAsLibstdcxxDoes) {
  for (const double v : {1.0 / 3, -1e-300, 12345678901234567890.0, 0.0}) {
    const std::string whole = libstdcxx(v);
    // The last round has just enough room and must succeed; in the earlier ones std::to_chars
    // reports value_too_large and returns the end of the buffer.
    for (std::size_t room = 0; room <= whole.size(); ++room) {
      char a[64];
      char b[64];
      const auto r = cmn_charconv::shortest_to_chars(a, a + room, v);
      const auto want = std::to_chars(b, b + room, v);
      EXPECT_EQ(r.ec, want.ec) << whole << " in " << room;
      EXPECT_EQ(r.ptr - a, want.ptr - b) << whole << " in " << room;
    }
  }
}

// Some texts are near misses of the grammar, where the consumed length matters as much as the
// value. Under general, 0x10 reads as 0 with one character consumed, and 1e+ falls back to 1, as
// an exponent without digits is not part of the number. A leading plus sign or blank is an error.
TEST(FloatCharconv, ReadingWhereTheRulesTurn) {
  // Half the smallest double, 2^-1075, is about 2.47032822920623272e-324: the text ending in 328
  // rounds up to the smallest double, the one ending in 327 down to 0. For float the same point
  // lies near 7.006e-46, between 7e-46 and 8e-46. 9007199254740993 is 2^53 + 1, halfway between
  // two doubles, and goes to the even 9007199254740992.
  const char* const texts[] = {"1e400",
                               "-1e400",
                               "1e-400",
                               "1e-310",
                               "4.9e-324",
                               "2e-324",
                               "3e-324",
                               "2.4703282292062328e-324",
                               "2.4703282292062327e-324",
                               "1e39",
                               "1e-46",
                               "3.4028236e38",
                               "3.4028235e38",
                               "1.4e-45",
                               "7e-46",
                               "8e-46",
                               "inf",
                               "-inf",
                               "INFINITY",
                               "infinit",
                               "nan",
                               "-nan",
                               "nan(123)",
                               "nan(",
                               "NaN",
                               "+1",
                               "1e",
                               "1e+",
                               "1.5e-",
                               "5.",
                               ".5",
                               ".",
                               "-",
                               "",
                               "0x10",
                               "  1",
                               "-0",
                               "0e999999",
                               "1e-999999999999",
                               "000000000000000000000000000001e-10",
                               "0.000e5",
                               "123456789012345678901234567890",
                               "1.7976931348623157e308",
                               "1.7976931348623159e308",
                               "9007199254740993",
                               "1,5",
                               "1e5x",
                               "e5"};
  for (const char* text : texts) expect_same_reading(text);
}

TEST(FloatCharconv, ReadingOfRandomTexts) {
  std::mt19937_64 random(7);
  std::uniform_int_distribution<int> precision(1, 25);
  std::uniform_int_distribution<int> digit_count(1, 40);
  std::uniform_int_distribution<int> exponent(-340, 340);
  std::uniform_int_distribution<int> digit(0, 9);
  char text[128];
  for (int i = 0; i < 300'000; ++i) {
    // Precisions above 17 print more digits than a double needs, so the reader has to round them
    // away. Infinities and NaNs arrive as the words printf gives them.
    std::snprintf(text, sizeof text, "%.*g", precision(random), std::bit_cast<double>(random()));
    expect_same_reading(text);
    std::string digits;
    for (int n = digit_count(random); n > 0; --n) digits += static_cast<char>('0' + digit(random));
    // 1234 becomes 12.34; a single digit gets the point in front, as in .5.
    if (i % 3 == 0) digits.insert(digits.size() / 2, ".");
    // With up to 40 digits and exponents to 340 either way, some texts overflow or vanish even as
    // double.
    expect_same_reading(digits + "e" + std::to_string(exponent(random)));
  }
}

}  // namespace
