#include "interchange/import/cells.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/failure.h"
#include "dataset/record_format.h"
#include "interchange/float_text.h"
#include "interchange/report.h"

namespace cmndata::import {
namespace {

// Bytes a label or identifier may not hold: the plot file would take a
// line end or the end mark inside a text for the end of its line or data.
bool has_line_break(std::string_view bytes) {
  return bytes.find_first_of(std::string_view("\r\n\x1A", 3)) != std::string_view::npos;
}

// The text with the decimal comma made a point; nothing when it holds a
// point already (a thousands mark).
std::optional<std::string> with_point(std::string_view text, char decimal) {
  std::string t(text);
  if (decimal == '.') return t;
  if (text.find('.') != std::string_view::npos) return std::nullopt;
  // Replaces each comma, not just the first: "1,2,3" becomes "1.2.3", which the parsers that
  // follow refuse for its second point.
  std::replace(t.begin(), t.end(), decimal, '.');
  return t;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string in_column(std::string_view column) {
  return column.empty() ? std::string() : " in the column '" + shown(column) + "'";
}

std::string character_named(char32_t c) {
  char code[16];
  // At least four hex digits, as in U+00E9, and at most eight for 32 bits, so the text and its end
  // fit in 16 bytes.
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
  return code;
}

}  // namespace

MissingValue missing_value(std::string_view text) {
  MissingValue missing;
  std::string_view number = text;
  if (const std::size_t comma = text.find(','); comma != std::string_view::npos) {
    // The first comma starts the qualifier: "-999.25,N" splits into "-999.25" and "N". The number
    // therefore takes a decimal point, whatever mark the table uses. Without a comma the qualifier
    // stays blank.
    number = text.substr(0, comma);
    const std::string_view q = text.substr(comma + 1);
    const std::optional<char> qualifier = dataset::qualifier_named(q);
    if (!qualifier) {
      throw UsageError("--missing: the qualifier '" + shown(q) +
                       "' is not one of the characters B L N G T H * or a blank");
    }
    missing.qualifier = *qualifier;
  }
  const std::optional<float> value = parse_float(number);
  if (!value) throw UsageError("--missing: '" + shown(number) + "' is not a single-precision number");
  missing.value = *value;
  return missing;
}

std::optional<double> decimal_number(std::string_view text, char decimal) {
  const std::optional<std::string> t = with_point(text, decimal);
  if (!t || t->empty()) return std::nullopt;
  std::string_view rest = *t;
  const bool negative = rest[0] == '-';
  // from_chars accepts no plus sign, so the sign comes off here and is applied again at the end.
  // The test that follows keeps a second sign, as in "+-5", away from from_chars.
  if (rest[0] == '+' || rest[0] == '-') rest.remove_prefix(1);
  if (rest.empty() || !(is_digit(rest[0]) || rest[0] == '.')) {
    // Infinities and NaN, spelled as R and pandas do.
    const std::optional<float> special = parse_float(text);
    if (!special) return std::nullopt;
    return static_cast<double>(*special);
  }
  double v = 0;
  const auto r = std::from_chars(rest.data(), rest.data() + rest.size(), v, std::chars_format::general);
  // The number must reach the end of the text: "12abc" stops at the "a" and gives nothing.
  if (r.ptr != rest.data() + rest.size() || (r.ec != std::errc() && r.ec != std::errc::result_out_of_range)) {
    return std::nullopt;
  }
  // A number outside the range of double precision, such as 1e400, gives nothing rather than an
  // infinity.
  if (r.ec == std::errc::result_out_of_range) return std::nullopt;
  return negative ? -v : v;
}

// "17.825" gives 3, "17" and "17." give 0. Counting stops at the first character that is no digit,
// so an exponent adds nothing: "1.25e3" gives 2.
int decimals_written(std::string_view text, char decimal) {
  const std::size_t mark = text.find(decimal);
  if (mark == std::string_view::npos) return 0;
  std::size_t n = 0;
  while (mark + 1 + n < text.size() && is_digit(text[mark + 1 + n])) ++n;
  return static_cast<int>(n);
}

std::optional<ScaledDepth> scale_depth(std::string_view text, char decimal, double scale) {
  const std::optional<double> depth = decimal_number(text, decimal);
  if (!depth || !std::isfinite(*depth)) return std::nullopt;
  ScaledDepth s;
  // A power of ten moves the decimal mark of the text: the digits as
  // written, with no binary fraction between them and the rounding.
  const double exponent = std::log10(std::fabs(scale));
  // A scale of 100 has the exponent 2 and takes the path over the digits; 250 or a negative scale
  // takes the product at the end. The bound of 15 limits how many zeros the shift can add.
  const bool power_of_ten = scale > 0 && exponent == std::round(exponent) && std::fabs(exponent) <= 15;
  const bool plain = text.find_first_of("eE") == std::string_view::npos;
  if (power_of_ten && plain) {
    const int shift = static_cast<int>(std::round(exponent));
    // decimal_number has accepted the text and an exponent is ruled out, so after the sign only
    // digits and at most one mark remain. The loop relies on that and checks nothing itself.
    std::string_view rest = text;
    const bool negative = !rest.empty() && rest[0] == '-';
    if (!rest.empty() && (rest[0] == '-' || rest[0] == '+')) rest.remove_prefix(1);
    std::string digits;
    int point = -1;
    for (char c : rest) {
      if (c == decimal) {
        point = static_cast<int>(digits.size());
      } else {
        digits += c;
      }
    }
    if (point < 0) point = static_cast<int>(digits.size());
    // 17.825 x 100: the digits are "17825" and the mark moves from 2 to 4, leaving "1782" as the
    // whole part and "5" as the fraction.
    point += shift;
    // digits[0, point) is the whole part, the rest the fraction.
    while (point > static_cast<int>(digits.size())) digits += '0';
    // A mark moved past the front needs zeros there: "0.5" x 0.01 has the digits "05" and the mark
    // at -1, so they become "005" with the mark at 0, an empty whole part and the fraction .005.
    while (point < 0) {
      digits.insert(digits.begin(), '0');
      ++point;
    }
    const std::string whole = digits.substr(0, static_cast<std::size_t>(point));
    const std::string fraction = digits.substr(static_cast<std::size_t>(point));
    double w = 0;
    for (char c : whole) w = w * 10 + (c - '0');
    s.whole = fraction.find_first_not_of('0') == std::string::npos;
    // The first digit of the fraction alone tells whether it is a half or more. Rounding the
    // magnitude and adding the sign afterwards goes away from zero: -17.825 x 100 gives -1783.
    const bool up = !fraction.empty() && fraction[0] >= '5';
    const double magnitude = w + (up ? 1 : 0);
    // The added zeros keep this a number when the fraction is empty, and change no value
    // otherwise.
    const std::string fraction_text = "0." + fraction + "0";
    double f = 0;
    std::from_chars(fraction_text.data(), fraction_text.data() + fraction_text.size(), f);
    s.scaled = negative ? -(w + f) : (w + f);
    // Doubles hold the whole numbers up to this limit exactly, so the digit sum and the added 1
    // are exact for what passes.
    if (magnitude > 1e15) return std::nullopt;
    s.position = static_cast<long>(negative ? -magnitude : magnitude);
    return s;
  }
  s.scaled = *depth * scale;
  // Written as a negated "less than" so that a NaN product is refused too, along with an infinite
  // one.
  if (!(std::fabs(s.scaled) < 1e15)) return std::nullopt;
  const double rounded = std::round(s.scaled);  // half away from zero
  s.whole = rounded == s.scaled;
  s.position = static_cast<long>(rounded);
  return s;
}

std::optional<float> CellReader::number(std::string_view text) const {
  if (decimal_ == '.') return parse_float(text);
  const std::optional<std::string> t = with_point(text, decimal_);
  if (!t) return std::nullopt;
  return parse_float(*t);
}

// value() comes here only for an empty or NA cell, because not_a_number does not return. The
// caller's qualifier is written in this case alone, and a null pointer means it is not wanted.
float CellReader::stand_in(const csv::Field& f, char* qualifier, std::string_view column) const {
  if (!missing_) {
    throw cmn::place_failure(name_, f.line, f.column,
                             std::string(f.text.empty() ? "an empty cell" : "an NA cell") + in_column(column) +
                                 " and no --missing VALUE to stand in for it");
  }
  if (qualifier != nullptr) *qualifier = missing_->qualifier;
  return missing_->value;
}

void CellReader::not_a_number(const csv::Field& f, std::string_view column) const {
  std::string why = "'" + shown(f.text) + "'" + in_column(column) + " is not a number of single precision";
  if (decimal_ == ',') {
    why += f.text.find('.') != std::string_view::npos ? " with a decimal comma (the '.' of a thousands mark?)"
                                                      : " with a decimal comma";
  }
  // A text that is no number in either mark: a column of names or zones.
  const bool words = !decimal_number(f.text, '.') && !decimal_number(f.text, ',');
  if (!column.empty() && words) why += ": leave the column out with --columns, or take it as the identifiers with --id";
  throw cmn::place_failure(name_, f.line, f.column, why);
}

// Must not return: qualifier() reads its empty result right after this call.
void CellReader::not_a_qualifier(const csv::Field& f) const {
  throw cmn::place_failure(name_, f.line, f.column,
                           "the qualifier '" + shown(f.text) + "' is not one of B L N G T H *, NA or empty");
}

std::string CellReader::encoded(const csv::Field& f, const char* what) const {
  std::string converted;
  if (input_ != InputEncoding::utf8) converted = as_utf8(input_, f.text);
  // The view may look into `converted`, which therefore has to live until the last message is
  // built.
  const std::string_view utf8 = input_ != InputEncoding::utf8 ? std::string_view(converted) : f.text;
  cmn::EncodeResult r = cmn::from_utf8(page_, utf8);
  if (r.failure == cmn::EncodeFailure::malformed_utf8) {
    throw cmn::place_failure(name_, f.line, f.column,
                             std::string("the ") + what +
                                 " is not UTF-8 text; a table saved by Excel is most likely in Windows-1252: "
                                 "--input-encoding windows-1252");
  }
  if (r.failure == cmn::EncodeFailure::not_in_code_page) {
    // The place of the character itself: its byte within the cell.
    std::size_t n = 1;
    while (r.failed_at + n < utf8.size() && (static_cast<unsigned char>(utf8[r.failed_at + n]) & 0xC0) == 0x80) ++n;
    // n takes in the bytes of the form 10xxxxxx after the first, so the message shows a whole
    // character: 2 bytes for "é".
    const std::string shown_character(utf8.substr(r.failed_at, n));
    // The added 1 steps over the opening quote of a quoted cell.
    throw cmn::place_failure(name_, f.line, f.column + (f.quoted ? 1 : 0) + static_cast<long>(r.failed_at),
                             std::string("the ") + what + " '" + shown(utf8) + "' holds '" + shown_character + "' (" +
                                 character_named(r.character) + "), a character that " +
                                 std::string(cmn::code_page_name(page_)) + " does not have; --encoding names another");
  }
  if (has_line_break(r.bytes)) {
    throw cmn::place_failure(name_, f.line, f.column,
                             std::string("the ") + what + " '" + shown(utf8) +
                                 "' holds a line end or the byte 1A, which would end its line in the plot file");
  }
  return std::move(r.bytes);
}

// n limits the bytes after encoding into the code page, not the characters of the cell. The text
// is shown as UTF-8, whatever the table's encoding.
void CellReader::too_long(const csv::Field& f, const char* what, std::size_t n) const {
  throw cmn::place_failure(
      name_, f.line, f.column,
      std::string("the ") + what + " '" + shown(text(f.text)) + "' does not fit in " + std::to_string(n) + " bytes");
}

// integer() passes the limits of its type as least and most. Its from_chars takes neither a plus
// sign nor a fraction, so "+5" and "5.0" are refused here as well.
void CellReader::not_integer(const csv::Field& f, const char* what, long long least, long long most) const {
  throw cmn::place_failure(name_, f.line, f.column,
                           std::string("the ") + what + " '" + shown(f.text) + "' is not a whole number from " +
                               std::to_string(least) + " to " + std::to_string(most));
}

}  // namespace cmndata::import
