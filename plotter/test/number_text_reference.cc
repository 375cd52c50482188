#include "plotter/test/number_text_reference.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>

namespace cmnplot::test {
namespace {

// An unsigned integer of up to 320 bits in 32-bit limbs, least significant
// first. An operation that would lose a bit aborts, so every result is exact.
class Big {
 public:
  explicit Big(std::uint64_t v) {
    limb_[0] = static_cast<std::uint32_t>(v);
    limb_[1] = static_cast<std::uint32_t>(v >> 32);
  }

  Big& times(std::uint32_t f) {
    std::uint64_t carry = 0;
    for (auto& l : limb_) {
      const std::uint64_t t = std::uint64_t{l} * f + carry;
      l = static_cast<std::uint32_t>(t);
      carry = t >> 32;
    }
    if (carry != 0) std::abort();
    return *this;
  }

  Big& times_pow2(int n) {
    for (; n >= 31; n -= 31) times(std::uint32_t{1} << 31);
    return times(std::uint32_t{1} << n);
  }

  Big& times_pow10(int n) {
    for (; n >= 9; n -= 9) times(1000000000);
    for (; n > 0; --n) times(10);
    return *this;
  }

  Big& minus(const Big& o) {
    std::uint32_t borrow = 0;
    for (std::size_t i = 0; i < limb_.size(); ++i) {
      const std::uint64_t subtrahend = std::uint64_t{o.limb_[i]} + borrow;
      borrow = limb_[i] < subtrahend ? 1 : 0;
      limb_[i] = static_cast<std::uint32_t>(limb_[i] - subtrahend);
    }
    if (borrow != 0) std::abort();
    return *this;
  }

  friend int compare(const Big& a, const Big& b) {
    for (std::size_t i = a.limb_.size(); i-- > 0;) {
      if (a.limb_[i] != b.limb_[i]) return a.limb_[i] < b.limb_[i] ? -1 : 1;
    }
    return 0;
  }

 private:
  std::array<std::uint32_t, 10> limb_{};
};

// mant * 2^e2 * 10^e10.
struct Exact {
  std::uint64_t mant;
  int e2 = 0;
  int e10 = 0;
};

// Both numbers multiplied by the one power of two and of ten that leaves
// neither with a negative exponent: integers in the same ratio.
std::pair<Big, Big> on_common_scale(const Exact& x, const Exact& y) {
  const int e2 = std::min(x.e2, y.e2);
  const int e10 = std::min(x.e10, y.e10);
  Big bx(x.mant);
  bx.times_pow2(x.e2 - e2).times_pow10(x.e10 - e10);
  Big by(y.mant);
  by.times_pow2(y.e2 - e2).times_pow10(y.e10 - e10);
  return {bx, by};
}

int compare(const Exact& x, const Exact& y) {
  const auto [bx, by] = on_common_scale(x, y);
  return compare(bx, by);
}

// value rounded to the nearest integer, a tie to the even one; the value
// lies below 2^32.
std::uint64_t round_half_even(const Exact& value) {
  auto [v, one] = on_common_scale(value, Exact{1});
  std::uint64_t n = 0;
  for (int bit = 31; bit >= 0; --bit) {
    const std::uint64_t candidate = n | (std::uint64_t{1} << bit);
    if (compare(Big(one).times(static_cast<std::uint32_t>(candidate)), v) <= 0) n = candidate;
  }
  Big twice_rest = v.minus(Big(one).times(static_cast<std::uint32_t>(n)));
  twice_rest.times(2);
  const int c = compare(twice_rest, one);
  if (c > 0 || (c == 0 && n % 2 == 1)) ++n;
  return n;
}

std::string fixed_layout(const std::string& digits, int p) {
  if (p >= 0) return digits + std::string(static_cast<std::size_t>(p), '0');
  const std::size_t after_point = static_cast<std::size_t>(-p);
  std::string all = digits;
  if (all.size() < after_point) all.insert(0, after_point - all.size(), '0');
  const std::size_t before_point = all.size() - after_point;
  return all.substr(0, before_point) + "." + all.substr(before_point);
}

std::string exponent_layout(const std::string& digits, int p) {
  std::string text = digits.substr(0, 1);
  if (digits.size() > 1) text += "." + digits.substr(1);
  const int e = static_cast<int>(digits.size()) + p - 1;
  const int magnitude = std::abs(e);
  text += e < 0 ? "E-" : "E+";
  text += static_cast<char>('0' + magnitude / 10);
  text += static_cast<char>('0' + magnitude % 10);
  return text;
}

}  // namespace

std::string reference_number_text(float value) {
  if (!std::isfinite(value)) std::abort();
  const auto bits = std::bit_cast<std::uint32_t>(value);
  const std::string sign = (bits >> 31) != 0 ? "-" : " ";
  const std::uint32_t biased = (bits >> 23) & 0xFF;
  const std::uint32_t fraction = bits & 0x7FFFFF;
  if (biased == 0 && fraction == 0) return " 0";

  // |x| = m * 2^q exactly.
  const std::uint64_t m = biased != 0 ? fraction + (std::uint32_t{1} << 23) : fraction;
  const int q = biased != 0 ? static_cast<int>(biased) - 150 : -149;
  const Exact magnitude{m, q};

  // 2^E: the smallest power of two above |x|.
  const int e = static_cast<int>(std::bit_width(m)) + q;
  if (!(compare(magnitude, Exact{1, e}) < 0 && compare(Exact{1, e - 1}, magnitude) <= 0)) std::abort();

  // k: the largest with 2^E * 10^k < 335544320; a rough guess, then settled exactly.
  const auto fits = [e](int k) { return compare(Exact{1, e, k}, Exact{335544320}) < 0; };
  int k = static_cast<int>(std::floor(std::log10(335544320.0) - e * std::log10(2.0)));
  while (!fits(k)) --k;
  while (fits(k + 1)) ++k;

  const std::uint64_t n = round_half_even(Exact{m, q, k});
  if (n < 16777216 || n > 335544319) std::abort();

  // Seven digits, rounded on the first dropped digit only.
  const std::string all = std::to_string(n);
  std::string digits = all.substr(0, 7);
  int p = -k + static_cast<int>(all.size()) - 7;
  if (all[7] >= '5') {
    std::size_t i = digits.size();
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i == 0) {
      digits = "1";
      p += 7;
    } else {
      ++digits[i - 1];
    }
  }
  while (digits.back() == '0') {
    digits.pop_back();
    ++p;
  }

  const int before_point = static_cast<int>(digits.size()) + p;
  const bool fixed = p >= -7 && before_point <= 7;
  return sign + (fixed ? fixed_layout(digits, p) : exponent_layout(digits, p));
}

}  // namespace cmnplot::test
