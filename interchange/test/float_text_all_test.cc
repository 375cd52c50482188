// Every finite float, each written and read back by both roads: directly as
// single precision, and as double precision rounded to single. Where the
// independent shortest text of the standard library reads back by both, the
// text written must be exactly that; where it does not, the text written is
// longer, and no text of fewer digits near the value reads back by both.
//
// The sanitizer build checks every 257th bit pattern only (a full pass there
// would take an hour); CMN_FLOAT_SAMPLE_STEP=N in the environment sets the step.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "interchange/float_text.h"

namespace {

bool same(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

bool both_roads(const char* text, std::size_t n, float value) {
  float direct = 0;
  double wide = 0;
  const auto a = std::from_chars(text, text + n, direct);
  const auto b = std::from_chars(text, text + n, wide);
  return a.ec == std::errc() && a.ptr == text + n && b.ec == std::errc() && b.ptr == text + n && same(direct, value) &&
         same(static_cast<float>(wide), value);
}

int significant_digits(std::string_view text) {
  int count = 0;
  bool leading = true;
  for (char c : text) {
    if (c == 'e') break;
    if (c < '0' || c > '9') continue;
    if (leading && c == '0') continue;
    leading = false;
    ++count;
  }
  return count;
}

// No decimal of `digits` significant digits close to the value reads back by
// both roads: the nearest ones, as printf rounds exactly, and their
// neighbours.
bool no_shorter_text(float value, int digits) {
  for (int p = 1; p < digits; ++p) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*e", p - 1, static_cast<double>(value));
    char* e = std::strchr(text, 'e');
    const long exponent = std::strtol(e + 1, nullptr, 10) - (p - 1);
    long long mantissa = 0;
    for (char* c = text; c < e; ++c) {
      if (*c >= '0' && *c <= '9') mantissa = mantissa * 10 + (*c - '0');
    }
    for (long long k = -10; k <= 10; ++k) {
      if (mantissa + k <= 0) continue;
      char candidate[64];
      const int n = std::snprintf(candidate, sizeof candidate, "%llde%ld", mantissa + k, exponent);
      if (both_roads(candidate, static_cast<std::size_t>(n), value)) return false;
    }
  }
  return true;
}

TEST(FloatTextAll, EveryFiniteFloatReadsBackByBothRoads) {
  std::uint64_t step = CMN_FLOAT_SAMPLE_STEP_DEFAULT;
  if (const char* s = std::getenv("CMN_FLOAT_SAMPLE_STEP"))
    step = std::max<std::uint64_t>(1, std::strtoull(s, nullptr, 10));
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  constexpr std::uint64_t kPatterns = 1ull << 32;
  constexpr std::uint64_t kChunk = 1ull << 20;
  std::atomic<std::uint64_t> next{0};
  std::atomic<std::uint64_t> checked{0}, longer{0}, failures{0};
  std::mutex report;
  std::vector<std::string> examples;

  auto work = [&] {
    std::uint64_t my_checked = 0, my_longer = 0;
    for (;;) {
      const std::uint64_t start = next.fetch_add(kChunk);
      if (start >= kPatterns) break;
      for (std::uint64_t b = start; b < start + kChunk; b += step) {
        const auto bits = static_cast<std::uint32_t>(b);
        if ((bits & 0x7F800000u) == 0x7F800000u) continue;
        const float value = std::bit_cast<float>(bits);
        char ours[cmndata::kFloatTextMax];
        const std::size_t n = cmndata::write_float(value, ours);
        char reference[64];
        const auto r = std::to_chars(reference, reference + sizeof reference, value);
        const std::size_t rn = static_cast<std::size_t>(r.ptr - reference);
        ++my_checked;
        std::string problem;
        const std::optional<float> read = cmndata::parse_float(std::string_view(ours, n));
        const std::optional<float> read_reference = cmndata::parse_float(std::string_view(reference, rn));
        if (!read || !same(*read, value)) {
          problem = "import does not read it back";
        } else if (!read_reference || !same(*read_reference, value)) {
          problem = "import does not read the standard library's shortest text back";
        } else if (!both_roads(ours, n, value)) {
          problem = "does not read back by both roads";
        } else if (both_roads(reference, rn, value)) {
          if (std::string_view(ours, n) != std::string_view(reference, rn)) problem = "differs from the shortest text";
        } else {
          ++my_longer;
          const int digits = significant_digits(std::string_view(ours, n));
          if (digits <= significant_digits(std::string_view(reference, rn))) {
            problem = "not longer than a text that fails the double road";
          } else if (!no_shorter_text(value, digits)) {
            problem = "a shorter text reads back by both roads";
          }
        }
        if (!problem.empty()) {
          failures.fetch_add(1);
          std::lock_guard<std::mutex> lock(report);
          if (examples.size() < 10) {
            char hexbits[16];
            std::snprintf(hexbits, sizeof hexbits, "%08x", bits);
            examples.push_back(std::string(hexbits) + " " + std::string(ours, n) + ": " + problem);
          }
        }
      }
    }
    checked.fetch_add(my_checked);
    longer.fetch_add(my_longer);
  };
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
  for (std::thread& t : pool) t.join();

  for (const std::string& e : examples) ADD_FAILURE() << e;
  EXPECT_EQ(failures.load(), 0u);
  std::printf("checked %llu floats; %llu needed more digits than their shortest text\n",
              static_cast<unsigned long long>(checked.load()), static_cast<unsigned long long>(longer.load()));
  if (step == 1) {
    // Every finite pattern: all but the 2 x 2^23 infinities and NaNs.
    EXPECT_EQ(checked.load(), kPatterns - (2ull << 23));
  }
}

}  // namespace
