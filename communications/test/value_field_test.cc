#include "communications/value_field.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <random>
#include <string>
#include <thread>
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
      {0.995f, " 1.0E+00"},  // stored as 0.99500000477
      {9.96f, " 1.0E+01"},   // the carry out of the first digit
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
      {9.95f, " 9.9E+00"},  // 9.9499998...
      {1.15f, " 1.1E+00"},  // 1.1499999...
      {1.35f, " 1.4E+00"},  // 1.3500000...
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
      {0x7F800000, "*#INF***"}, {0xFF800000, "*#INF***"}, {0xFFC00000, "*#IND***"}, {0x7FC00000, "*#NAN***"},
      {0x7F800001, "*#NAN***"}, {0xFFC00001, "*#NAN***"}, {0xFFFFFFFF, "*#NAN***"},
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

// The field by exact integer arithmetic, quick enough for every float: the
// leading digits of |value| * 10^(2 - exponent) by one 128-bit division, for
// the exponent that gives three of them.
__extension__ typedef unsigned __int128 u128;

u128 power_of_5(int k) {
  u128 p = 1;
  for (int i = 0; i < k; ++i) p *= 5;
  return p;
}

// floor(m * 2^q * 10^k) as the quotient of two integers of at most 122 bits
// for every k within one of the right one.
std::uint64_t scaled_floor(std::uint64_t m, int q, int k) {
  const int e2 = q + k;
  const u128 numerator = (u128{m} * power_of_5(k > 0 ? k : 0)) << (e2 > 0 ? e2 : 0);
  const u128 denominator = power_of_5(k < 0 ? -k : 0) << (e2 < 0 ? -e2 : 0);
  return static_cast<std::uint64_t>(numerator / denominator);
}

// The field of a finite non-zero positive float.
void write_exact_field(float value, char* out) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
  const int biased = static_cast<int>(bits >> 23);
  const std::uint64_t m = biased == 0 ? (bits & 0x7FFFFF) : ((bits & 0x7FFFFF) | 0x800000);
  const int q = (biased == 0 ? 1 : biased) - 150;
  int exponent = static_cast<int>(std::floor(std::log10(static_cast<double>(value))));
  std::uint64_t three = scaled_floor(m, q, 2 - exponent);
  while (three >= 1000) three = scaled_floor(m, q, 2 - ++exponent);
  while (three < 100) three = scaled_floor(m, q, 2 - --exponent);
  std::uint64_t two = (three + 5) / 10;
  if (two == 100) {
    two = 10;
    ++exponent;
  }
  const int shown = std::abs(exponent);
  const char text[kValueFieldWidth] = {' ',
                                       static_cast<char>('0' + two / 10),
                                       '.',
                                       static_cast<char>('0' + two % 10),
                                       'E',
                                       exponent < 0 ? '-' : '+',
                                       static_cast<char>('0' + shown / 10),
                                       static_cast<char>('0' + shown % 10)};
  std::memcpy(out, text, kValueFieldWidth);
}

std::string exact_field(float value) {
  char out[kValueFieldWidth];
  write_exact_field(value, out);
  return std::string(out, kValueFieldWidth);
}

TEST(ValueFieldTest, AgreesWithTheDigitStringReference) {
  std::mt19937 random(20261224);
  int checked = 0;
  auto check = [&](std::uint32_t bits) {
    const float v = std::bit_cast<float>(bits);
    const std::string reference = reference_field(v);
    ASSERT_EQ(field(v), reference) << std::hex << "bits " << bits;
    // The quick reference of ValueFieldAll, held to the slow one.
    if (v != 0) {
      ASSERT_EQ(exact_field(std::fabs(v)), " " + reference.substr(1)) << std::hex << "bits " << bits;
    }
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
      const std::string reference = reference_field(v);
      ASSERT_EQ(field(v), reference) << v;
      ASSERT_EQ(exact_field(v), reference) << v;
      ++checked;
    }
  RecordProperty("values_checked", checked);
}

// Every finite float, both signs, against the exact field. The sanitizer
// build checks every 257th bit pattern only, and the default test preset
// samples too; CMN_FLOAT_SAMPLE_STEP=N in the environment sets the step.
TEST(ValueFieldAll, EveryFiniteFloatHasTheFieldOfItsExactDigits) {
  std::uint64_t step = CMN_FLOAT_SAMPLE_STEP_DEFAULT;
  if (const char* s = std::getenv("CMN_FLOAT_SAMPLE_STEP"))
    step = std::max<std::uint64_t>(1, std::strtoull(s, nullptr, 10));
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  // The positive patterns below infinity; each is checked with both signs.
  constexpr std::uint64_t kPatterns = 0x7F800000;
  constexpr std::uint64_t kChunk = 1ull << 20;
  std::atomic<std::uint64_t> next{0};
  std::atomic<std::uint64_t> checked{0}, failures{0};
  std::mutex report;
  std::vector<std::string> examples;

  auto work = [&] {
    std::uint64_t my_checked = 0;
    for (;;) {
      const std::uint64_t start = next.fetch_add(kChunk);
      if (start >= kPatterns) break;
      for (std::uint64_t b = start; b < std::min(start + kChunk, kPatterns); b += step) {
        const auto bits = static_cast<std::uint32_t>(b);
        const float value = std::bit_cast<float>(bits);
        char positive[kValueFieldWidth] = {' ', ' ', '.', '0', 'E', '+', '0', '0'};
        if (bits != 0) write_exact_field(value, positive);
        char negative[kValueFieldWidth];
        std::memcpy(negative, positive, kValueFieldWidth);
        if (bits != 0) negative[0] = '-';
        char got_positive[kValueFieldWidth], got_negative[kValueFieldWidth];
        write_value_field(value, got_positive);
        write_value_field(-value, got_negative);
        my_checked += 2;
        if (std::memcmp(got_positive, positive, kValueFieldWidth) != 0 ||
            std::memcmp(got_negative, negative, kValueFieldWidth) != 0) {
          failures.fetch_add(1);
          std::lock_guard<std::mutex> lock(report);
          if (examples.size() < 10) {
            char hexbits[16];
            std::snprintf(hexbits, sizeof hexbits, "%08x", bits);
            const auto text = [](const char* field) { return "'" + std::string(field, kValueFieldWidth) + "'"; };
            examples.push_back(std::string(hexbits) + ": " + text(got_positive) + " and " + text(got_negative) +
                               ", not " + text(positive) + " and " + text(negative));
          }
        }
      }
    }
    checked.fetch_add(my_checked);
  };
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
  for (std::thread& t : pool) t.join();

  for (const std::string& e : examples) ADD_FAILURE() << e;
  EXPECT_EQ(failures.load(), 0u);
  std::printf("checked %llu floats\n", static_cast<unsigned long long>(checked.load()));
  if (step == 1) {
    // Every finite pattern: all but the 2 x 2^23 infinities and NaNs.
    EXPECT_EQ(checked.load(), (1ull << 32) - (2ull << 23));
  }
}

}  // namespace
}  // namespace communications
