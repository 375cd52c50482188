#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/number_scan.h"
#include "plotter/layout.h"
#include "plotter/stop.h"

namespace cmnplot {
namespace {

// Up to 15 decimal digits are exact in a double.
constexpr std::size_t kExactDigits = 15;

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
  if (c >= '0' && c <= '9')
    d = c - '0';
  else if (c >= 'A' && c <= 'F')
    d = c - 'A' + 10;
  else if (c >= 'a' && c <= 'f')
    d = c - 'a' + 10;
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

// Few digits and a small power of ten, both exact in a double: the one
// operation rounds as the full conversion does. This is nearly every position
// that is not digits alone ("  10", "-5.5"); nothing for any other.
std::optional<double> exact_double(const cmn::ScannedNumber& number) {
  if (number.significand.size() > kExactDigits) return std::nullopt;
  std::uint64_t digits = 0;
  for (const char c : number.significand) digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
  const std::optional<double> magnitude = cmn::exact_double(digits, number.exponent);
  if (!magnitude) return std::nullopt;
  return number.negative ? -*magnitude : *magnitude;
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

  // Read in double precision and only then rounded to single. A following %,
  // # or ! only names the type of the number; nothing after the number is
  // read in any case.
  static constexpr cmn::NumberSyntax kPositionSyntax{" \t\n", "EeDd"};
  const cmn::ScannedNumber number = cmn::scan_number(text, kPositionSyntax);
  std::optional<double> value = exact_double(number);
  if (!value) value = cmn::nearest_double(number);
  if (!value) overflow(text);
  // Halfway between the largest single value and the next power of two
  // already rounds to infinity.
  if (std::fabs(*value) >= std::ldexp(1.0, 128) - std::ldexp(1.0, 103)) overflow(text);
  const float single = static_cast<float>(*value);
  return single == 0.0f ? 0.0f : single;
}

float position_number(std::string_view row_text) {
  // Characters 5 to 8; a text shorter than five characters holds none.
  if (row_text.size() < 5) return 0.0f;
  return read_position_text(row_text.substr(4, 4));
}

}  // namespace cmnplot
