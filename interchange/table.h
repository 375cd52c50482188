#pragma once
// One data set's fields as cmndata moves them between the binary format and
// text: the header, then the rows one at a time, as the data-set library
// reads and writes them. Texts are the raw bytes of the file; decoding to
// UTF-8 happens only at the CSV's edge.

#include <cstdint>
#include <string_view>

#include "dataset/dataset_reader.h"
#include "dataset/record_format.h"

namespace cmndata {

using TableHeader = dataset::Header;
using TableRow = dataset::Row;
using Label = dataset::Label;
inline constexpr std::size_t kIdentifierBytes = dataset::kIdentifierSize;
using Identifier = std::array<char, kIdentifierBytes>;

inline constexpr int kMaxColumns = dataset::kMaxColumns;
inline constexpr int kMaxRows = dataset::kMaxRows;
inline constexpr std::size_t kHeaderUnusedBytes = dataset::kHeaderUnusedSize;
// The qualifier characters in code order, code 0 (blank) first.
inline constexpr const std::array<char, 8>& kQualifierCharacters = dataset::qualifier_table;

// Where rows go: a data-set file, a test's memory.
class TableSink {
 public:
  virtual ~TableSink() = default;
  virtual void header(const TableHeader& header) = 0;
  virtual void row(const TableRow& row) = 0;
  // After the last row; `rows` is how many rows there were, for a sink that
  // wrote the header before the count was known.
  virtual void finish(std::int16_t rows) = 0;

  // A sink that writes data sets takes rows already made into their records
  // (encode_row_record), so that workers can make them side by side.
  virtual bool takes_records() const { return false; }
  virtual void records(std::string_view /*bytes*/) {}
};

}  // namespace cmndata
