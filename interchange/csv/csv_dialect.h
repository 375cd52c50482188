#pragma once
// Every fact of the CSV that cmndata writes and reads, in one place: the
// separator, the quote, the line end, the byte order mark some spreadsheets
// put first, the missing-value rule, and the header names of both layouts.
// The writer (csv_writer.h) and the scanner (csv_scanner.h) take them from
// here.
//
//   wide   row, leading, identifier, position, integer_1, integer_2, then per
//          data column its name and the name plus _q (its qualifier)
//   long   row, identifier, position, column, label, value, qualifier: a line
//          per value
//
// The position is the number cmnplot places the row by. The CSVs of cmndata
// 1.0 had no position column, and are read too.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace cmndata::csv {

struct Dialect {
  char separator = ',';  // ',', ';' or '\t'
  char decimal = '.';    // '.' or ','
};

inline constexpr char kQuote = '"';
inline constexpr char kLineEnd = '\n';
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

inline constexpr Dialect kCommaSeparated{',', '.'};
inline constexpr Dialect kTabSeparated{'\t', '.'};
inline constexpr Dialect dialect_for(bool tab_separated) { return tab_separated ? kTabSeparated : kCommaSeparated; }
// The file name extension of each.
inline constexpr std::string_view extension_of(const Dialect& d) { return d.separator == '\t' ? ".tsv" : ".csv"; }

// What R writes for a missing value, and pandas reads as one.
inline constexpr std::string_view kNotAvailable = "NA";
// An empty cell or NA: a value that is not there.
constexpr bool is_missing(std::string_view cell) { return cell.empty() || cell == kNotAvailable; }

inline constexpr std::array<std::string_view, 6> kWideFixedColumns = {"row",      "leading",   "identifier",
                                                                      "position", "integer_1", "integer_2"};
// Exported with a scale: the user's depth, the position divided by it.
inline constexpr std::array<std::string_view, 7> kWideFixedColumnsWithDepth = {
    "row", "leading", "identifier", "position", "depth", "integer_1", "integer_2"};
inline constexpr std::array<std::string_view, 5> kWideFixedColumnsWithoutPosition = {"row", "leading", "identifier",
                                                                                     "integer_1", "integer_2"};
inline constexpr std::string_view kQualifierSuffix = "_q";
inline constexpr std::array<std::string_view, 7> kLongColumns = {"row",   "identifier", "position", "column",
                                                                 "label", "value",      "qualifier"};
inline constexpr std::array<std::string_view, 8> kLongColumnsWithDepth = {
    "row", "identifier", "position", "depth", "column", "label", "value", "qualifier"};
inline constexpr std::string_view kDepthColumn = "depth";

// The name of each data column of the wide layout from its label (UTF-8,
// trailing blanks removed): an empty label becomes column_N (N from 1); a
// name met before, among the fixed columns, the names and their _q columns,
// gets _2, _3, ... (the depth column among the fixed ones when `with_depth`)
std::vector<std::string> wide_column_names(const std::vector<std::string>& labels, bool with_depth = false);

// How many fixed columns a header line of the wide layout has (6, 7 with
// the depth, or 5 for one without the position); 0 when it is not one: the fixed columns, then
// pairs of a name and the name plus _q.
std::size_t wide_fixed_columns(const std::vector<std::string_view>& names);

// Where each field of the wide layout stands in a record, from its fixed
// columns' count: the one place that knows the layout's order.
struct WideColumns {
  std::size_t fixed = kWideFixedColumns.size();

  static constexpr std::size_t kRow = 0;
  static constexpr std::size_t kLeading = 1;
  static constexpr std::size_t kIdentifier = 2;
  bool has_position() const { return fixed >= kWideFixedColumns.size(); }
  static constexpr std::size_t kPosition = 3;
  bool has_depth() const { return fixed == kWideFixedColumnsWithDepth.size(); }
  static constexpr std::size_t kDepth = 4;
  std::size_t first_integer() const { return fixed - 2; }
  std::size_t second_integer() const { return fixed - 1; }
  // Of data column `c`, from 0.
  std::size_t value(std::size_t c) const { return fixed + 2 * c; }
  std::size_t qualifier(std::size_t c) const { return fixed + 2 * c + 1; }
  // The data columns of a header of `fields` fields.
  std::size_t data_columns(std::size_t fields) const { return (fields - fixed) / 2; }
};

}  // namespace cmndata::csv
