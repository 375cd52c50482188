/*
 * Splits number text into sign, digits and decimal exponent without rounding, then converts those
 * parts to float or double with a single rounding. The scan reports what it found and where it
 * stopped instead of rejecting bad text, so a caller has to check the digit flags and the end
 * position itself. Both conversions share one template, which settles zero and far-out-of-range
 * magnitudes before it turns to std::from_chars.
 */
#include "common/number_scan.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace cmn {
namespace {

// Exponent digits beyond this decide overflow or underflow whatever the
// significand (a text holds far fewer digits); clamping keeps the sum finite.
constexpr long kExponentClamp = 100000;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Between calls the position rests on a character that is not skipped, or at the end, where peek()
// yields '\0'.
class Cursor {
 public:
  Cursor(std::string_view text, std::string_view skipped) : text_(text), skipped_(skipped) { skip(); }
  char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
  bool at_end() const { return at_ >= text_.size(); }
  void next() {
    ++at_;
    skip();
  }
  std::size_t position() const { return at_; }

 private:
  void skip() {
    while (at_ < text_.size() && skipped_.find(text_[at_]) != std::string_view::npos) ++at_;
  }
  std::string_view text_;
  std::string_view skipped_;
  std::size_t at_ = 0;
};

template <typename T>
std::optional<T> nearest(const ScannedNumber& number) {
  if (number.significand.empty()) return number.negative ? -T{0} : T{0};
  // Decimal exponent of the leading digit, plus one.
  const long magnitude = static_cast<long>(number.significand.size()) + number.exponent;
  // Neither type reaches 10^400 or 10^-400, so such values are settled without a conversion.
  if (magnitude > 400) return std::nullopt;
  if (magnitude < -400) return number.negative ? -T{0} : T{0};
  std::string text = number.significand;
  text += 'e';
  text += std::to_string(number.exponent);
  T value{};
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars reports overflow and underflow alike; the magnitude tells them apart. As a float,
  // 1e39 has magnitude 40 and yields nothing, while 1e-60 has -59 and yields zero.
  if (result.ec == std::errc::result_out_of_range) {
    if (magnitude > 0) return std::nullopt;
    value = T{0};
  } else if (std::isinf(value)) {
    return std::nullopt;
  }
  return number.negative ? -value : value;
}

}  // namespace

ScannedNumber scan_number(std::string_view text, const NumberSyntax& syntax) {
  ScannedNumber number;
  Cursor c(text, syntax.skipped);
  if (c.peek() == '+' || c.peek() == '-') {
    number.negative = c.peek() == '-';
    c.next();
  }
  bool point = false;
  long after_point = 0;
  for (; !c.at_end(); c.next()) {
    const char ch = c.peek();
    if (is_digit(ch)) {
      number.has_digits = true;
      if (point) ++after_point;
      // A leading zero only moves the exponent, which after_point counts.
      if (ch != '0' || !number.significand.empty()) number.significand += ch;
    } else if (ch == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  long exponent = 0;
  if (!c.at_end() && syntax.exponent_letters.find(c.peek()) != std::string_view::npos) {
    number.has_exponent = true;
    // The letter is taken even when no digits follow: "5e" ends at 2 with exponent_has_digits
    // false.
    c.next();
    bool negative = false;
    if (c.peek() == '+' || c.peek() == '-') {
      negative = c.peek() == '-';
      c.next();
    }
    for (; !c.at_end() && is_digit(c.peek()); c.next()) {
      number.exponent_has_digits = true;
      // Digits past the clamp are still consumed, so the end position stays right.
      if (exponent < kExponentClamp) exponent = exponent * 10 + (c.peek() - '0');
    }
    if (negative) exponent = -exponent;
  }
  number.end = c.position();
  // Trailing zeros of the significand only raise the exponent.
  std::size_t zeros = 0;
  while (zeros < number.significand.size() && number.significand[number.significand.size() - 1 - zeros] == '0') ++zeros;
  number.significand.resize(number.significand.size() - zeros);
  // For "1.500e3" the digits are 1500, and 3 - 3 + 2 gives 15 x 10^2.
  number.exponent = exponent - after_point + static_cast<long>(zeros);
  return number;
}

std::optional<float> nearest_float(const ScannedNumber& number) { return nearest<float>(number); }

std::optional<double> nearest_double(const ScannedNumber& number) { return nearest<double>(number); }

}  // namespace cmn
