#pragma once
// A long ("tidy") table imported: a line per value, the rows and columns of
// the data set made from its keys. Any long table (the depth, the variable
// and the value named by the user; an identifier column to keep the cores of
// one table apart), and the long export of cmndata's own (row, identifier,
// position, column, label, value, qualifier), every byte back with its
// descriptor. Variables become columns in the order first seen; a value
// given twice is refused naming both lines; a combination no line gives is
// a missing cell.

#include <optional>
#include <string>
#include <vector>

#include "interchange/csv/csv_scanner.h"
#include "interchange/import/cells.h"
#include "interchange/import/descriptor_check.h"
#include "interchange/import/header_reader.h"
#include "interchange/table.h"

namespace cmndata::import {

struct LongChoice {
  std::string depth, variable, value;  // names or numbers from 1; all empty: cmndata's own long export
  std::string id;                      // the identifier (core) column; empty: none
  ColumnChoice labels;                 // its renames and --labels unique
  double scale = 1;
  bool scale_given = false;
  bool sort = false;
};

// Whether a header is that of cmndata's long export.
bool is_own_long_header(const std::vector<std::string>& names);

struct LongRows {
  dataset::Header header{};
  int rows = 0;
  std::vector<std::string> warnings;
};

// Reads `first` and then the rest of `csv` after the header `fields`, and
// writes the data set into `sink` (header, rows; not finished). Throws
// cmn::Failure with the place.
LongRows import_long(csv::CsvInput& csv, const csv::Dialect& dialect, csv::Records first,
                     const std::vector<csv::Field>& fields, const LongChoice& choice, const CellReader& cells,
                     DescriptorCheck* check, TableSink& sink);

}  // namespace cmndata::import
