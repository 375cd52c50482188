#pragma once
// The fourth phase of an import: the rows converted side by side. The
// records are read by the calling thread; workers turn runs of records into
// rows (reading the numbers is most of an import's work); the rows are
// handed on in order, by the calling thread, or by the workers in turn where
// the sink's writes never wait. A refusal is reported for the first record
// that has one, as a reading in one pass would.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "interchange/csv/csv_scanner.h"
#include "interchange/import/row_rules.h"
#include "interchange/table.h"

namespace cmndata::import {

inline constexpr std::size_t kChunkRows = 64;

struct ConvertedRows {
  int rows = 0;
  std::vector<std::string> warnings;
};

// What the calling thread checks of each row, in order: the row column's
// number at its line (wide), and where the depth landed.
using RowCheck = std::function<void(const RowFacts& facts, long line)>;

// Converts `first` (records already read) and then the rest of `csv` (in
// `dialect`), each
// record of `field_count` fields, by `rule`, into `sink`; with `sort`, the
// rows go in the order of their positions. `columns` is the data columns'
// count of the header.
ConvertedRows convert_rows(csv::CsvInput& csv, const csv::Dialect& dialect, csv::Records first, std::size_t field_count,
                           const RowRule& rule, int columns, bool sort, const RowCheck& check, TableSink& sink);

}  // namespace cmndata::import
