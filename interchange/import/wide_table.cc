/*
 * Reads a whole CSV table into memory as doubles, one vector for each chosen column beside the
 * depths, their texts and their line numbers. The first batch of records serves twice: the dialect
 * is found from it, and then its header and rows are read. The header settles which column is the
 * depth and which are values before any row is read, and each row appends one entry to every
 * vector. Missing cells become NaN; a cell that is neither missing nor a number stops the reading
 * with its place.
 */
#include "interchange/import/wide_table.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/failure.h"
#include "interchange/csv/csv_scanner.h"
#include "interchange/import/cells.h"
#include "interchange/report.h"
#include "interchange/table_options.h"

namespace cmndata::import {
namespace {

// Serves for one reading: `run` moves the table out at its end. The options are held by reference
// and must outlive the reader.
class WideTableReader {
 public:
  explicit WideTableReader(const WideTableOptions& o)
      : options_(o), name_(input_name(o.path)), csv_(o.path, name_, csv::kCommaSeparated) {}

  WideTable run() {
    csv::Records records;
    csv_.next_records(records, kDialectSampleRecords);
    if (records.ends.empty()) throw cmn::file_failure(name_, "empty: no header line");
    DialectGiven given;
    given.separator = options_.delimiter;
    given.decimal = options_.decimal;
    given.input_encoding = options_.input_encoding;
    const FoundDialect found = find_dialect(given, nullptr, csv::record_views(records), name_);
    table_.name = name_;
    table_.dialect = found.dialect();
    table_.dialect_note = found.note();
    const CellReader cells(name_, found, std::nullopt);
    std::vector<csv::Field> fields;
    split(records, 0, fields);
    // Copied because `fields` is reused for every row. Once `choose` has run, only the header's
    // size is needed.
    std::vector<csv::Field> header = fields;
    std::vector<std::string> names;
    for (const csv::Field& f : header) names.push_back(cells.text(f.text));
    choose(header, names);
    // Record 0 of the first batch is the header; later batches hold rows only and start at 0.
    for (std::size_t i = 1; i < records.ends.size(); ++i) row(records, i, fields, header.size(), cells);
    while (csv_.next_records(records, kDialectSampleRecords) != 0) {
      for (std::size_t i = 0; i < records.ends.size(); ++i) row(records, i, fields, header.size(), cells);
    }
    // A header without rows is a warning, not a failure: the table comes back with its columns
    // empty.
    if (table_.depth.empty()) table_.warnings.push_back(warning_at(name_, 1, 1, "the table has no rows"));
    return std::move(table_);
  }

 private:
  void split(csv::Records& r, std::size_t i, std::vector<csv::Field>& fields) const {
    // A record starts where the one before it ends: with ends 10 and 25, record 1 is bytes 10 to
    // 24, less its line end.
    const std::uint32_t start = i == 0 ? 0 : r.ends[i - 1];
    char* const record = r.bytes.data() + start;
    csv::split_fields(record, csv::without_line_end(record, r.ends[i] - start), r.lines[i], table_.dialect, name_,
                      fields);
  }

  std::size_t find(const std::string& wanted, const std::vector<std::string>& names, const char* option) const {
    const std::optional<std::size_t> i = column_named(wanted, names);
    if (!i) {
      throw cmn::place_failure(name_, 1, 1,
                               std::string(option) + " names '" + shown(wanted) + "', which is not among the " +
                                   std::to_string(names.size()) + " columns: " + names_listed(names));
    }
    return *i;
  }

  // Settles the depth first and the value columns after it, since the depth must not be taken as a
  // value too.
  void choose(const std::vector<csv::Field>& header, const std::vector<std::string>& names) {
    std::vector<std::string_view> views(names.begin(), names.end());
    const std::size_t fixed = csv::wide_fixed_columns(views);
    // Guides the defaults only. A column marked here can still be named by --depth or --columns.
    std::vector<bool> left_out(names.size(), false);
    if (fixed != 0) {
      // A wide export: the qualifiers and the fixed columns are not values.
      const csv::WideColumns wide{fixed};
      for (std::size_t i = 0; i < fixed; ++i) left_out[i] = true;
      for (std::size_t c = 0; c < wide.data_columns(names.size()); ++c) left_out[wide.qualifier(c)] = true;
      // Searches the fixed columns alone, so a data column that happens to be called "depth" is
      // not mistaken for it. If there is none, the position serves as the depth.
      const auto d = std::find(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(fixed), "depth");
      if (options_.depth.empty()) {
        if (!wide.has_position()) {
          throw cmn::place_failure(name_, 1, 1, "this export has no position column: name the depth with --depth");
        }
        depth_ = d != names.begin() + static_cast<std::ptrdiff_t>(fixed) ? static_cast<std::size_t>(d - names.begin())
                                                                         : csv::WideColumns::kPosition;
      }
    }
    // R's write.csv puts the row names first, under an empty name; a
    // trailing delimiter makes a last column without a name.
    if (!names.empty() && names.front().empty()) left_out.front() = true;
    // With the names "", "age", "x", "" both ends are left out, so "age" becomes the depth and "x"
    // the only value column.
    if (names.size() > 1 && names.back().empty()) left_out.back() = true;
    if (!options_.depth.empty()) depth_ = find(options_.depth, names, "--depth");
    // Reached without a depth only for a table that is no wide export and has no --depth: the
    // first column not left out is taken.
    if (!depth_) {
      for (std::size_t i = 0; i < names.size() && !depth_; ++i) {
        if (!left_out[i]) depth_ = i;
      }
    }
    if (!depth_) throw cmn::place_failure(name_, 1, 1, "no column to take the depth from");
    table_.depth_name = names[*depth_];
    table_.depth_header_column = header[*depth_].column;
    if (!options_.columns.empty()) {
      std::vector<ChosenColumn> chosen;
      try {
        chosen = choose_columns(options_.columns, names, false);
      } catch (const UsageError& e) {
        // Rethrown as a placed failure, so that the message names the table and its header line.
        throw cmn::place_failure(name_, 1, 1, e.what());
      }
      for (const ChosenColumn& c : chosen) {
        if (c.index == *depth_) {
          throw cmn::place_failure(name_, 1, header[c.index].column,
                                   "--columns takes '" + shown(names[c.index]) + "', the depth column");
        }
        taken_.push_back(c.index);
      }
    } else {
      for (std::size_t i = 0; i < names.size(); ++i) {
        if (i != *depth_ && !left_out[i]) taken_.push_back(i);
      }
    }
    // `columns` runs parallel to `taken_`: entry c of both is the same column, and `row` depends
    // on that when it stores values.
    for (std::size_t i : taken_) table_.columns.push_back({names[i], header[i].column, {}});
    field_count_ = names.size();
  }

  bool missing(std::string_view text) const {
    if (csv::is_missing(text)) return true;
    // Compares the whole text exactly: "n/a" in the list does not cover "N/A".
    return std::find(options_.missing.begin(), options_.missing.end(), text) != options_.missing.end();
  }

  void row(csv::Records& records, std::size_t i, std::vector<csv::Field>& fields, std::size_t field_count,
           const CellReader& cells) {
    split(records, i, fields);
    // An empty last line ends the table.
    if (fields.size() == 1 && fields[0].text.empty() && !fields[0].quoted && field_count > 1) return;
    if (fields.size() != field_count) {
      throw cmn::place_failure(
          name_, records.lines[i], 1,
          "a row of " + std::to_string(fields.size()) + " fields, the header has " + std::to_string(field_count));
    }
    const csv::Field& d = fields[*depth_];
    // The user's own missing texts are not consulted for the depth, because a row cannot do
    // without one.
    if (csv::is_missing(d.text)) {
      throw cmn::place_failure(name_, d.line, d.column,
                               std::string(d.text.empty() ? "an empty" : "an NA") + " depth in the column '" +
                                   shown(table_.depth_name) + "': every row needs its depth");
    }
    const std::optional<double> depth = decimal_number(d.text, cells.decimal());
    // An infinite or NaN depth is refused along with text that is no number.
    if (!depth || !std::isfinite(*depth)) {
      throw cmn::place_failure(name_, d.line, d.column,
                               "the depth '" + shown(d.text) + "' in the column '" + shown(table_.depth_name) +
                                   "' is not a number" + (cells.decimal() == ',' ? " with a decimal comma" : ""));
    }
    // The depth vectors and every column's values grow by one for each row, so index i means the
    // same row in all of them. A failure midway leaves them uneven, but the exception means that
    // the table is never returned.
    table_.depth_text.emplace_back(d.text);
    table_.depth.push_back(*depth);
    table_.lines.push_back(records.lines[i]);
    for (std::size_t c = 0; c < taken_.size(); ++c) {
      const csv::Field& f = fields[taken_[c]];
      // NaN is what a missing cell keeps, whether it is known by its text or by its number.
      double v = std::numeric_limits<double>::quiet_NaN();
      if (!missing(f.text)) {
        const std::optional<double> n = decimal_number(f.text, cells.decimal());
        if (!n) {
          throw cmn::place_failure(name_, f.line, f.column,
                                   "'" + shown(f.text) + "' in the column '" + shown(table_.columns[c].name) +
                                       "' is not a number" + (cells.decimal() == ',' ? " with a decimal comma" : "") +
                                       ": leave the column out with --columns, or name its missing cells with "
                                       "--missing");
        }
        // Compared as a number, not as text: a missing value of -999 also catches a cell written
        // "-999.0".
        if (!(options_.missing_value && *n == *options_.missing_value)) v = *n;
      }
      table_.columns[c].values.push_back(v);
    }
  }

  const WideTableOptions& options_;
  // Must stay declared before `csv_`: members are initialised in this order, and `csv_` is built
  // with the name.
  std::string name_;
  csv::CsvInput csv_;
  WideTable table_;
  std::optional<std::size_t> depth_;
  std::vector<std::size_t> taken_;
  std::size_t field_count_ = 0;
};

}  // namespace

WideTable read_wide_table(const WideTableOptions& options) { return WideTableReader(options).run(); }

}  // namespace cmndata::import
