#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "layout.h"
#include "stop.h"

namespace cmnplot {
namespace {

// Up to 15 decimal digits and their powers of ten are exact in a double.
constexpr int kExactDigits = 15;
constexpr auto kExactPowersOf10 = [] {
  std::array<double, kExactDigits + 1> powers{};
  double p = 1;
  for (auto& power : powers) {
    power = p;
    p *= 10;
  }
  return powers;
}();

[[noreturn]] void overflow(std::string_view text) {
  throw Stop("Overflow", "in position number \"" + std::string(text) + "\"");
}

bool is_skipped(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Walks the text with blanks, tabs and line feeds taken out wherever they
// stand, so "1 0" reads as 10.
class Chars {
 public:
  explicit Chars(std::string_view text) : text_(text) { skip(); }
  bool at_end() const { return pos_ >= text_.size(); }
  char peek() const { return at_end() ? '\0' : text_[pos_]; }
  void next() {
    ++pos_;
    skip();
  }

 private:
  void skip() {
    while (pos_ < text_.size() && is_skipped(text_[pos_])) ++pos_;
  }
  std::string_view text_;
  std::size_t pos_ = 0;
};

int digit_value(char c, int base) {
  int d = -1;
  if (c >= '0' && c <= '9') d = c - '0';
  else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
  else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
  return d < base ? d : -1;
}

float read_based(Chars& chars, int base, std::string_view text) {
  std::uint32_t value = 0;
  for (int d; (d = digit_value(chars.peek(), base)) >= 0; chars.next()) {
    value = value * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(d);
    if (value > 0xFFFF) overflow(text);
  }
  // 16 bits: a set top bit is the sign.
  return static_cast<float>(static_cast<std::int16_t>(static_cast<std::uint16_t>(value)));
}

}  // namespace

float read_position_text(std::string_view text) {
  // Nearly every position is digits alone, which need none of the rules below.
  if (!text.empty() && text.size() <= kExactDigits) {
    std::uint64_t digits = 0;
    std::size_t i = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
      digits = digits * 10 + static_cast<std::uint64_t>(text[i] - '0');
    if (i == text.size()) return static_cast<float>(static_cast<double>(digits));
  }

  Chars chars(text);
  if (chars.peek() == '&') {
    chars.next();
    const char c = chars.peek();
    if (c == 'H' || c == 'h') {
      chars.next();
      return read_based(chars, 16, text);
    }
    if (c == 'O' || c == 'o') {
      chars.next();
      return read_based(chars, 8, text);
    }
    if (c >= '0' && c <= '9') return read_based(chars, 8, text);
    return 0.0f;
  }

  // The number is rebuilt without its skipped characters and handed to the
  // exact decimal-to-double conversion; only then is it rounded to single.
  std::string clean;
  bool negative = false;
  if (chars.peek() == '+' || chars.peek() == '-') {
    negative = chars.peek() == '-';
    chars.next();
  }
  bool any_digit = false;
  bool point_seen = false;
  // Decimal exponent of the first significant digit, to tell an overflow
  // from an underflow when the double range is left.
  long magnitude = 0;
  bool significant = false;
  // The digits as an integer while they are few enough to be exact in a
  // double, and how many of them follow the point.
  std::uint64_t mantissa = 0;
  int digit_count = 0;
  int fraction_digits = 0;
  for (;; chars.next()) {
    const char c = chars.peek();
    if (c >= '0' && c <= '9') {
      any_digit = true;
      if (c != '0') significant = true;
      if (!point_seen && significant) ++magnitude;
      if (point_seen && !significant) --magnitude;
      clean += c;
      if (++digit_count <= kExactDigits) mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
      if (point_seen) ++fraction_digits;
    } else if (c == '.' && !point_seen) {
      point_seen = true;
      clean += c;
    } else {
      break;
    }
  }
  if (!any_digit) return 0.0f;

  long exponent = 0;
  const char e = chars.peek();
  if (e == 'E' || e == 'e' || e == 'D' || e == 'd') {
    chars.next();
    bool exponent_negative = false;
    if (chars.peek() == '+' || chars.peek() == '-') {
      exponent_negative = chars.peek() == '-';
      chars.next();
    }
    for (; chars.peek() >= '0' && chars.peek() <= '9'; chars.next()) {
      if (exponent < 100000) exponent = exponent * 10 + (chars.peek() - '0');
    }
    if (exponent_negative) exponent = -exponent;
  }
  // A following %, # or ! only names the type of the number; nothing after
  // the number is read in any case.

  if (!significant) return 0.0f;
  double value = 0.0;
  if (digit_count <= kExactDigits && exponent == 0) {
    // Both integers are exact, so the one division rounds as the conversion
    // of the decimal text does: the common case of a plain position.
    value = static_cast<double>(mantissa) / kExactPowersOf10[static_cast<std::size_t>(fraction_digits)];
  } else {
    if (magnitude + exponent > 400) overflow(text);
    if (magnitude + exponent < -400) return 0.0f;
    clean += 'e';
    clean += std::to_string(exponent);
    const auto result = std::from_chars(clean.data(), clean.data() + clean.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
      if (magnitude + exponent > 0) overflow(text);
      return 0.0f;
    }
  }
  // Halfway between the largest single value and the next power of two
  // already rounds to infinity.
  if (std::fabs(value) >= std::ldexp(1.0, 128) - std::ldexp(1.0, 103)) overflow(text);
  const float single = static_cast<float>(value);
  return negative ? -single : single;
}

float position_number(std::string_view row_text) {
  // Characters 5 to 8; a text shorter than five characters holds none.
  if (row_text.size() < 5) return 0.0f;
  return read_position_text(row_text.substr(4, 4));
}

}  // namespace cmnplot
