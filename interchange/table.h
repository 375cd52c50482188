#pragma once
// One data set's fields as cmndata moves them between the binary format and
// text: the header, then the rows one at a time, as the data-set library
// reads and writes them. Texts are the raw bytes of the file; decoding to
// UTF-8 happens only at the edge of the CSV and the descriptor.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dataset/dataset_reader.h"
#include "dataset/record_format.h"

namespace cmndata {

using TableHeader = dataset::Header;
using Label = dataset::Label;

inline constexpr int kMaxColumns = dataset::kMaxColumns;
inline constexpr int kMaxRows = dataset::kMaxRows;
inline constexpr std::size_t kHeaderUnusedBytes = dataset::kHeaderUnusedSize;

// Where reading stopped before the rows the header announced.
struct Damage {
  int row = 0;               // 1-based: the row that could not be read
  std::uint64_t offset = 0;  // byte offset in the file where it was found
  std::string what;          // "the data set ends before the row", ...
};

class TableSource {
 public:
  virtual ~TableSource() = default;
  virtual const TableHeader& header() const = 0;
  // The next row; false after the last announced one or at damage.
  virtual bool next(dataset::Row& row) = 0;
  // Set once next() returned false before the announced rows were read.
  virtual const std::optional<Damage>& damage() const = 0;
  // Whether the file was a communications file.
  virtual bool communications_file() const = 0;
  // After the announced rows: how many records still follow them, which no
  // reader of the announced count takes (0 for a communications file).
  virtual int records_after_announced() { return 0; }
};

// Where rows go: a data-set file, a test's memory.
class TableSink {
 public:
  virtual ~TableSink() = default;
  virtual void header(const TableHeader& header) = 0;
  virtual void row(const dataset::Row& row) = 0;
  // After the last row; `announced` is the row count the header must hold,
  // for a sink that wrote the header before it was known.
  virtual void finish(std::int16_t announced) = 0;

  // A sink that writes data sets takes rows already made into their records
  // (append_row_record), so that workers can make them side by side.
  virtual bool takes_records() const { return false; }
  virtual void records(std::string_view /*bytes*/) {}
  // Whether its writes never wait on another process (a regular file), so
  // that any thread may make them, not only the one stop signals reach.
  virtual bool writes_without_waiting() const { return false; }
};

}  // namespace cmndata
