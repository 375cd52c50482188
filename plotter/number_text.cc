#include "plotter/number_text.h"

#include <array>
#include <bit>
#include <cstring>

namespace cmnplot {
namespace {

__extension__ typedef unsigned __int128 uint128;

// A real is first scaled to an integer N of eight or nine digits: N is
// |x| * 10^k rounded half to even, where 2^E is the smallest power of two above
// |x| and k the largest integer with 2^E * 10^k < 335544320 (10 * 2^25).

// The smallest positive subnormal has E = -148; the largest finite float E = 128.
constexpr int lowest_e = -148;
constexpr int highest_e = 128;

// floor(n * log10(2)): 78913 / 2^18 is near enough to log10(2) that the floor
// is right for every n up to 1650, far beyond the 173 needed here.
constexpr int floor_log10_pow2(int n) { return (n * 78913) >> 18; }

// k for a given E. 2^E * 10^k < 10 * 2^25 is 10^(k-1) < 2^(25-E); a power of
// ten equals a power of two only at 1, so the bound is strict on both sides.
constexpr int decimal_shift(int e) {
  const int n = 25 - e;
  return n > 0 ? floor_log10_pow2(n) + 1 : -floor_log10_pow2(-n);
}

// Powers of five: multipliers where k >= 0, divisors where k < 0. The
// largest, 5^53 for the smallest subnormal, still fits 128 bits.
constexpr int deepest_shift = decimal_shift(lowest_e);
constexpr int deepest_cut = -decimal_shift(highest_e);

constexpr auto pow5 = [] {
  std::array<uint128, deepest_shift + 1> t{};
  t[0] = 1;
  for (std::size_t i = 1; i < t.size(); ++i) t[i] = t[i - 1] * 5;
  return t;
}();
static_assert(deepest_shift == 53 && deepest_cut == 31);

// The first E that needs k < 0, that is, |x| of at least 2^28.
constexpr int first_cut_e = 29;
static_assert(decimal_shift(first_cut_e - 1) == 0 && decimal_shift(first_cut_e) == -1);

// For E with k = -j < 0 and x = m * 2^q (q = E - 24), |x| * 10^k is
// m * 2^t / 5^j with t = q - j. These multipliers are floor(2^(58+t) / 5^j):
// m times one, shifted down 58 bits, is the quotient or one below it, and the
// exact remainder then settles it.
constexpr int cut_fraction_bits = 58;

constexpr std::uint64_t floor_pow2_over(int a, uint128 d) {
  uint128 r = 0;
  std::uint64_t q = 0;
  for (int bit = a; bit >= 0; --bit) {
    r = (r << 1) | (bit == a ? 1 : 0);
    q <<= 1;
    if (r >= d) {
      r -= d;
      q |= 1;
    }
  }
  return q;
}

constexpr auto cut_multiplier = [] {
  std::array<std::uint64_t, highest_e - first_cut_e + 1> t{};
  for (int e = first_cut_e; e <= highest_e; ++e) {
    const int j = -decimal_shift(e);
    const int shift = e - 24 - j;
    t[static_cast<std::size_t>(e - first_cut_e)] = floor_pow2_over(cut_fraction_bits + shift, pow5[j]);
  }
  return t;
}();

// N for |x| = m * 2^q, 2^E the smallest power of two above it and k its shift.
std::uint32_t scaled_integer(std::uint32_t m, int q, int e, int k) {
  if (k >= 0) {
    // m * 5^k * 2^(q+k), with m * 5^k held exactly as mid * 2^64 + low.
    const uint128 p5 = pow5[static_cast<std::size_t>(k)];
    const uint128 lo = static_cast<uint128>(m) * static_cast<std::uint64_t>(p5);
    const uint128 hi = static_cast<uint128>(m) * static_cast<std::uint64_t>(p5 >> 64);
    const std::uint64_t low = static_cast<std::uint64_t>(lo);
    const uint128 mid = (lo >> 64) + hi;
    const int s = -(q + k);
    if (s <= 0) return static_cast<std::uint32_t>(low << -s);  // small enough that mid is 0

    std::uint64_t n;
    bool half;
    bool rest;
    if (s < 64) {
      n = static_cast<std::uint64_t>(mid << (64 - s)) | (low >> s);
      half = (low >> (s - 1)) & 1;
      rest = (low & ((std::uint64_t{1} << (s - 1)) - 1)) != 0;
    } else {
      const int t = s - 64;
      n = static_cast<std::uint64_t>(mid >> t);
      if (t == 0) {
        half = low >> 63;
        rest = (low << 1) != 0;
      } else {
        half = static_cast<bool>((mid >> (t - 1)) & 1);
        rest = (mid & ((uint128{1} << (t - 1)) - 1)) != 0 || low != 0;
      }
    }
    if (half && (rest || (n & 1))) ++n;
    return static_cast<std::uint32_t>(n);
  }

  const int j = -k;
  const uint128 numerator = static_cast<uint128>(m) << (q - j);
  const uint128 divisor = pow5[static_cast<std::size_t>(j)];
  std::uint64_t n = static_cast<std::uint64_t>(
      (static_cast<uint128>(m) * cut_multiplier[static_cast<std::size_t>(e - first_cut_e)]) >> cut_fraction_bits);
  uint128 r = numerator - static_cast<uint128>(n) * divisor;
  if (r >= divisor) {
    ++n;
    r -= divisor;
  }
  if (2 * r > divisor) ++n;  // 5^j is odd: never a tie
  return static_cast<std::uint32_t>(n);
}

constexpr char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// For v below 10^7, which is all that is ever printed; comparisons rather
// than a loop, whose length a branch predictor cannot guess.
int digit_count(std::uint32_t v) {
  return 1 + (v >= 10) + (v >= 100) + (v >= 1000) + (v >= 10000) + (v >= 100000) + (v >= 1000000);
}

// The n decimal digits of v, most significant first.
void write_digits(char* out, std::uint32_t v, int n) {
  char* p = out + n;
  while (v >= 100) {
    const std::uint32_t pair = (v % 100) * 2;
    v /= 100;
    *--p = digit_pairs[pair + 1];
    *--p = digit_pairs[pair];
  }
  if (v >= 10) {
    *--p = digit_pairs[v * 2 + 1];
    *--p = digit_pairs[v * 2];
  } else {
    *--p = static_cast<char>('0' + v);
  }
}

char* write_zeros(char* out, int count) {
  std::memset(out, '0', static_cast<std::size_t>(count));
  return out + count;
}

// The digit part of |x| ~ digits * 10^p, digits having n significant digits
// and no trailing zero.
char* write_digit_part(char* out, std::uint32_t digits, int n, int p) {
  char d[8];
  write_digits(d, digits, n);
  const int before_point = n + p;
  if (p >= -7 && before_point <= 7) {
    if (p >= 0) {
      std::memcpy(out, d, static_cast<std::size_t>(n));
      return write_zeros(out + n, p);
    }
    if (before_point > 0) {
      std::memcpy(out, d, static_cast<std::size_t>(before_point));
      out += before_point;
      *out++ = '.';
      std::memcpy(out, d + before_point, static_cast<std::size_t>(n - before_point));
      return out + (n - before_point);
    }
    *out++ = '.';
    out = write_zeros(out, -before_point);
    std::memcpy(out, d, static_cast<std::size_t>(n));
    return out + n;
  }
  *out++ = d[0];
  if (n > 1) {
    *out++ = '.';
    std::memcpy(out, d + 1, static_cast<std::size_t>(n - 1));
    out += n - 1;
  }
  const int exponent = before_point - 1;
  *out++ = 'E';
  *out++ = exponent < 0 ? '-' : '+';
  const int magnitude = exponent < 0 ? -exponent : exponent;
  *out++ = digit_pairs[magnitude * 2];
  *out++ = digit_pairs[magnitude * 2 + 1];
  return out;
}

char* write_special(char* out, const char* text) {
  const std::size_t n = std::strlen(text);
  std::memcpy(out, text, n);
  return out + n;
}

}  // namespace

char* write_number_text(char* out, std::int16_t value) {
  const std::int32_t v = value;
  *out++ = v < 0 ? '-' : ' ';
  const auto magnitude = static_cast<std::uint32_t>(v < 0 ? -v : v);
  const int n = digit_count(magnitude);
  write_digits(out, magnitude, n);
  return out + n;
}

char* write_number_text(char* out, float value) {
  const auto bits = std::bit_cast<std::uint32_t>(value);
  const bool negative = (bits >> 31) != 0;
  const std::uint32_t biased = (bits >> 23) & 0xFF;
  const std::uint32_t fraction = bits & 0x7FFFFF;

  if (biased == 0xFF) {
    if (fraction != 0) return write_special(out, " NAN");
    return write_special(out, negative ? "-INF" : " INF");
  }
  if (biased == 0 && fraction == 0) return write_special(out, " 0");

  std::uint32_t m;
  int q;
  int e;
  if (biased != 0) {
    m = fraction | 0x800000;
    q = static_cast<int>(biased) - 150;
    e = static_cast<int>(biased) - 126;
  } else {
    m = fraction;
    q = -149;
    e = std::bit_width(m) - 149;
  }
  const int k = decimal_shift(e);
  const std::uint32_t n = scaled_integer(m, q, e, k);

  // Seven digits, rounded on the first dropped digit alone.
  std::uint32_t digits;
  std::uint32_t dropped;
  int p = -k;
  if (n >= 100000000) {
    digits = n / 100;
    dropped = (n / 10) % 10;
    p += 2;
  } else {
    digits = n / 10;
    dropped = n % 10;
    p += 1;
  }
  if (dropped >= 5 && ++digits == 10000000) {
    digits = 1000000;
    ++p;
  }
  while (digits % 10 == 0) {
    digits /= 10;
    ++p;
  }

  *out++ = negative ? '-' : ' ';
  return write_digit_part(out, digits, digit_count(digits), p);
}

std::string number_text(std::int16_t value) {
  char buffer[number_text_max];
  return std::string(buffer, write_number_text(buffer, value));
}

std::string number_text(float value) {
  char buffer[number_text_max];
  return std::string(buffer, write_number_text(buffer, value));
}

}  // namespace cmnplot
