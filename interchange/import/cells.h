#pragma once
// The third phase of an import: a cell's text turned into what the data set
// holds, each refusal naming the cell's place: numbers in the dialect's
// decimal mark, whole numbers in their range, qualifiers, texts put into the
// code page, and a depth turned into the position cmnplot reads.

#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "common/code_page.h"
#include "dataset/record_format.h"
#include "interchange/csv/csv_scanner.h"
#include "interchange/float_text.h"
#include "interchange/import/dialect_finder.h"

namespace cmndata::import {

// What stands in for an empty or NA cell of a table of your own.
struct MissingValue {
  float value = 0;
  char qualifier = ' ';
};

// --missing V[,Q] taken apart. Throws UsageError.
MissingValue missing_value(std::string_view text);

// The number of a text in `decimal`'s mark, as double precision; nothing for
// a text that is not one (a '.' among the digits under a decimal comma is a
// thousands mark, not a number).
std::optional<double> decimal_number(std::string_view text, char decimal);

// A depth turned into a position: the decimal text times the scale, rounded
// half away from zero as written (17.825 x 100 is 1782.5, so 1783).
struct ScaledDepth {
  double scaled = 0;  // before rounding
  long position = 0;
  bool whole = true;  // the scaled depth needed no rounding
};
std::optional<ScaledDepth> scale_depth(std::string_view text, char decimal, double scale);
// The number of digits after the decimal mark of the text as written.
int decimals_written(std::string_view text, char decimal);

class CellReader {
 public:
  CellReader(std::string name, const FoundDialect& dialect, std::optional<MissingValue> missing)
      : name_(std::move(name)),
        decimal_(dialect.decimal.value),
        page_(dialect.code_page.value),
        input_(dialect.input_encoding.value),
        missing_(missing) {}

  const std::string& name() const { return name_; }
  const std::optional<MissingValue>& missing() const { return missing_; }
  char decimal() const { return decimal_; }
  cmn::CodePage code_page() const { return page_; }
  InputEncoding input_encoding() const { return input_; }

  // A number of single precision in the dialect's decimal mark.
  std::optional<float> number(std::string_view text) const;

  // A value, or the stand-in for an empty or NA cell (whose qualifier then
  // goes to `qualifier`). `column` names the column in the refusal.
  float value(const csv::Field& f, char* qualifier, std::string_view column = {}) const {
    // Inline: the one call made for every cell of a table.
    if (!csv::is_missing(f.text)) {
      const std::optional<float> v = decimal_ == '.' ? parse_float(f.text) : number(f.text);
      if (v) return *v;
      not_a_number(f, column);
    }
    return stand_in(f, qualifier, column);
  }

  // A whole number of `Int`'s range; `what` names the column.
  template <typename Int>
  Int integer(const csv::Field& f, const char* what) const;

  // A qualifier column's cell: empty and NA are the blank one, which
  // `blank` then reports.
  char qualifier(const csv::Field& f, bool* blank) const {
    *blank = f.text.empty() || f.text == csv::kNotAvailable;
    // R writes NA for a blank it read as missing.
    if (*blank) return dataset::qualifier_table[0];
    const std::optional<char> q = dataset::qualifier_named(f.text);
    if (!q) not_a_qualifier(f);
    return *q;
  }

  // The text in the code page, blank-padded to N bytes; refused when it does
  // not fit, unless `cut`; returns whether it was cut.
  template <std::size_t N>
  bool encode(const csv::Field& f, std::array<char, N>& out, bool cut, const char* what) const {
    const std::string bytes = encoded(f, what);
    if (bytes.size() > N && !cut) too_long(f, what, N);
    out.fill(' ');
    std::memcpy(out.data(), bytes.data(), std::min(N, bytes.size()));
    return bytes.size() > N;
  }

  // The same reader for texts already made UTF-8 (the header's names).
  CellReader reading_utf8() const {
    CellReader r = *this;
    r.input_ = InputEncoding::utf8;
    return r;
  }

  // The text of a cell as UTF-8, whatever the table's encoding.
  std::string text(std::string_view bytes) const {
    return input_ == InputEncoding::utf8 ? std::string(bytes) : as_utf8(input_, bytes);
  }

 private:
  [[noreturn]] void not_a_number(const csv::Field& f, std::string_view column) const;
  [[noreturn]] void not_a_qualifier(const csv::Field& f) const;
  float stand_in(const csv::Field& f, char* qualifier, std::string_view column) const;
  std::string encoded(const csv::Field& f, const char* what) const;
  [[noreturn]] void too_long(const csv::Field& f, const char* what, std::size_t n) const;
  [[noreturn]] void not_integer(const csv::Field& f, const char* what, long long least, long long most) const;

  std::string name_;
  char decimal_;
  cmn::CodePage page_;
  InputEncoding input_;
  std::optional<MissingValue> missing_;
};

}  // namespace cmndata::import

#include <charconv>
#include <limits>

namespace cmndata::import {

template <typename Int>
Int CellReader::integer(const csv::Field& f, const char* what) const {
  Int v = 0;
  const auto r = std::from_chars(f.text.data(), f.text.data() + f.text.size(), v);
  if (f.text.empty() || r.ec != std::errc() || r.ptr != f.text.data() + f.text.size()) {
    not_integer(f, what, std::numeric_limits<Int>::min(), std::numeric_limits<Int>::max());
  }
  return v;
}

}  // namespace cmndata::import
