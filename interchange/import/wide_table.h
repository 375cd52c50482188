#pragma once
// Any wide table that import takes, read whole in full precision for the
// subcommands that compute and draw from the table itself: a depth column
// and value columns (R's write.csv and write.csv2, pandas, a spreadsheet's
// CSV, in UTF-8, Windows-1252 or latin1), or a wide export of cmndata's own.
// The dialect is found as import finds it; nothing is put into a data set's
// limits (labels of 8 bytes, 60 columns, positions -999 to 9999).

#include <optional>
#include <string>
#include <vector>

#include "interchange/import/dialect_finder.h"

namespace cmndata::import {

struct WideTableOptions {
  std::string path;     // "-": standard input
  std::string depth;    // the depth column by name or number (from 1); empty: the first
                        // column with a name (a wide export's: depth, else position)
  std::string columns;  // the value columns as --columns lists them; empty: all the others
  // Texts of a missing cell besides the empty cell and NA (which always are),
  // and a value that stands for one (import's --missing VALUE).
  std::vector<std::string> missing;
  std::optional<double> missing_value;
  std::optional<char> delimiter, decimal;       // nothing: found from the first lines
  std::optional<InputEncoding> input_encoding;  // nothing: UTF-8
};

struct WideColumn {
  std::string name;            // UTF-8, as the header has it
  long header_column = 0;      // where the name stands on line 1 (1-based byte)
  std::vector<double> values;  // NaN for a missing cell, one per row
};

struct WideTable {
  std::string name;  // the file as messages call it ("standard input" for "-")
  std::string depth_name;
  long depth_header_column = 0;
  std::vector<std::string> depth_text;  // each row's depth as written
  std::vector<double> depth;
  std::vector<long> lines;  // the line each row begins on
  std::vector<WideColumn> columns;
  csv::Dialect dialect;
  // The line to say about a dialect found in the first lines; empty when
  // the default's.
  std::string dialect_note;
  std::vector<std::string> warnings;  // "FILE:LINE:COLUMN: warning: ..."

  // "FILE:LINE" of row `r` (from 0), for a message about that row.
  std::string place(std::size_t r) const { return name + ":" + std::to_string(lines.at(r)); }
};

// Throws cmn::Failure naming the file and the place (a cell that is not a
// number, with the column's name and the cure; an empty or NA depth; a row
// of another number of fields), UsageError for options that cannot be
// followed, cmn::StopRequested when a stop ends a wait.
WideTable read_wide_table(const WideTableOptions& options);

}  // namespace cmndata::import
