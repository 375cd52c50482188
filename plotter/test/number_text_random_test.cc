// The fast number text against the slow exact reference on millions of floats
// of every magnitude, and on the values where a rounding fault would show.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "plotter/number_text.h"
#include "plotter/test/number_text_examples.h"
#include "plotter/test/number_text_reference.h"

namespace cmnplot {
namespace {

using Patterns = std::vector<std::uint32_t>;

// Sanitizer builds run the reference some ten times slower. They are there to
// find memory and undefined-behaviour faults, which an eighth of the values
// reaches just as well; the optimised build compares them all.
#if defined(__SANITIZE_ADDRESS__)
constexpr int thinning = 8;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr int thinning = 8;
#else
constexpr int thinning = 1;
#endif
#else
constexpr int thinning = 1;
#endif

bool finite_pattern(std::uint32_t bits) { return ((bits >> 23) & 0xFF) != 0xFF; }

// Fixed unless CMN_NUMBER_TEXT_SEED names another, so that a failure can be
// replayed; printed either way.
std::uint64_t seed() {
  static const std::uint64_t value = [] {
    const char* text = std::getenv("CMN_NUMBER_TEXT_SEED");
    const std::uint64_t s = text != nullptr ? std::strtoull(text, nullptr, 0) : 20261224;
    std::cout << "seed " << s << " (set CMN_NUMBER_TEXT_SEED to change)\n";
    return s;
  }();
  return value;
}

// Every pattern compared on all cores; the differences, at most a few, for the
// failure message.
std::string differences(const Patterns& patterns) {
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  std::mutex lock;
  std::string report;
  std::size_t count = 0;
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      for (std::size_t i = t; i < patterns.size(); i += threads) {
        const float value = std::bit_cast<float>(patterns[i]);
        const std::string got = number_text(value);
        const std::string want = test::reference_number_text(value);
        if (got == want) continue;
        const std::lock_guard<std::mutex> guard(lock);
        if (++count <= 10) {
          char line[96];
          std::snprintf(line, sizeof line, "0x%08X: got \"%s\", want \"%s\"\n", patterns[i], got.c_str(), want.c_str());
          report += line;
        }
      }
    });
  }
  for (auto& w : workers) w.join();
  if (count > 10) report += "... " + std::to_string(count) + " differences in all\n";
  return report;
}

// The pattern and its neighbours up to `reach` units of the last place away,
// of both signs, finite ones only.
void add_around(Patterns& out, std::uint32_t bits, int reach) {
  bits &= 0x7FFFFFFF;
  for (int d = -reach; d <= reach; ++d) {
    const auto b = static_cast<std::uint32_t>(static_cast<std::int64_t>(bits) + d);
    if (b > 0x7F800000 - 1 || !finite_pattern(b)) continue;
    out.push_back(b);
    out.push_back(b | 0x80000000);
  }
}

std::uint32_t nearest_float_bits(const char* decimal) {
  return std::bit_cast<std::uint32_t>(std::strtof(decimal, nullptr));
}

TEST(NumberTextReference, PrintsTheExamples) {
  for (const auto& example : test::number_text_examples) {
    EXPECT_EQ(test::reference_number_text(example.value), example.text)
        << "bits 0x" << std::hex << std::bit_cast<std::uint32_t>(example.value);
  }
}

TEST(NumberTextAgainstReference, PowersOfTwoAndTenAndTheRangeEnds) {
  Patterns patterns;
  // Powers of two are where E steps and N is smallest; the floats just below
  // them carry the largest N for their E.
  for (std::uint32_t biased = 0; biased < 255; ++biased) add_around(patterns, biased << 23, 3);
  for (int bit = 0; bit < 23; ++bit) add_around(patterns, std::uint32_t{1} << bit, 3);
  // Near powers of ten N changes from eight digits to nine and seven nines
  // round up into the next power.
  for (int p = -45; p <= 38; ++p) {
    const std::string decimal = "1e" + std::to_string(p);
    add_around(patterns, nearest_float_bits(decimal.c_str()), 6);
  }
  add_around(patterns, 0x7F7FFFFF, 16);  // FLT_MAX
  add_around(patterns, 0x00800000, 16);  // the smallest normal, and the largest subnormals
  add_around(patterns, 0x00000010, 16);  // the smallest subnormals
  EXPECT_EQ(differences(patterns), "");
}

TEST(NumberTextAgainstReference, NearHalfwayDigits) {
  // Decimals ending in 5 one place after the seventh, eighth or ninth
  // significant digit: halfway for the seven-digit rounding, or for N itself
  // with eight or nine digits. The nearest float and its neighbours then lie
  // on both sides of the halfway point, at every decimal exponent.
  std::mt19937_64 random(seed() + 1);
  Patterns patterns;
  for (int exponent = -45; exponent <= 38; ++exponent) {
    for (int digits = 8; digits <= 10; ++digits) {
      std::uniform_int_distribution<std::uint64_t> leading(1, 9);
      std::uniform_int_distribution<std::uint64_t> rest(0, 9);
      for (int i = 0; i < 500 / thinning; ++i) {
        std::string decimal(1, static_cast<char>('0' + leading(random)));
        decimal += '.';
        for (int d = 2; d < digits; ++d) decimal += static_cast<char>('0' + rest(random));
        decimal += "5e" + std::to_string(exponent);
        const std::uint32_t bits = nearest_float_bits(decimal.c_str());
        if (bits == 0 || !finite_pattern(bits)) continue;
        add_around(patterns, bits, 2);
      }
    }
  }
  std::cout << patterns.size() << " values near halfway digits\n";
  EXPECT_EQ(differences(patterns), "");
}

TEST(NumberTextAgainstReference, RandomBitPatterns) {
  // Uniform bit patterns give every binary exponent, subnormals included, the
  // same share.
  std::mt19937 random(static_cast<std::uint32_t>(seed()));
  Patterns patterns;
  const std::size_t count = 2000000 / thinning;
  patterns.reserve(count);
  while (patterns.size() < count) {
    const std::uint32_t bits = random();
    if (finite_pattern(bits)) patterns.push_back(bits);
  }
  EXPECT_EQ(differences(patterns), "");
}

TEST(NumberText, EveryIntegerAsItsDecimalDigits) {
  std::string report;
  for (int v = std::numeric_limits<std::int16_t>::min(); v <= std::numeric_limits<std::int16_t>::max(); ++v) {
    const std::string want = (v < 0 ? "-" : " ") + std::to_string(v < 0 ? -v : v);
    const std::string got = number_text(static_cast<std::int16_t>(v));
    if (got != want && report.size() < 400) report += std::to_string(v) + ": got \"" + got + "\"\n";
  }
  EXPECT_EQ(report, "");
}

}  // namespace
}  // namespace cmnplot
