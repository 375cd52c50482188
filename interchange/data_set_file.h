#pragma once
// Data sets as files: the rows read from one (or from a communications file,
// which holds the same fields with two-digit values), and a sink that writes
// one.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "interchange/output_file.h"
#include "interchange/table.h"

namespace cmndata {

// Where reading stopped before the rows the header announced.
struct Damage {
  int row = 0;                // 1-based: the row that could not be read
  std::uint64_t offset = 0;   // byte offset in the file where it was found
  std::string what;           // "the data set ends", "a lead byte of 9F", ...
};

class TableSource {
 public:
  virtual ~TableSource() = default;
  virtual const TableHeader& header() const = 0;
  // The next row; false after the last one or at damage (see damage()).
  virtual bool next(TableRow& row) = 0;
  // Set once next() returned false before the announced rows were read.
  virtual const std::optional<Damage>& damage() const = 0;
  // Whether the file was a communications file.
  virtual bool communications_file() const = 0;
};

// Opens `path` ("-": standard input; `name` is what messages call it) and
// reads its header. A data set begins with the byte 4B, a communications
// file never does. Throws Failure when the header cannot be read.
std::unique_ptr<TableSource> open_table(const std::string& path, const std::string& name);

// Writes a data set into `file`: the header first, then the rows; finish()
// puts the row count in the header when it differs from the one given.
// Throws Failure when the count cannot be put right (an output that cannot
// be patched, and a header count that was wrong).
class DataSetSink : public TableSink {
 public:
  explicit DataSetSink(OutputFile& file) : file_(file) {}
  void header(const TableHeader& header) override;
  void row(const TableRow& row) override;
  void finish(std::int16_t rows) override;
  bool takes_records() const override { return true; }
  void records(std::string_view bytes) override { file_.write(bytes); }

 private:
  OutputFile& file_;
  int columns_ = 0;
  std::int16_t announced_ = 0;
  std::string record_, bytes_;
};

// Appends the row's record, cut into blocks, as DataSetSink::records takes
// it; `scratch` holds the record's content meanwhile.
void append_row_record(std::string& out, const TableRow& row, int columns, std::string& scratch);

}  // namespace cmndata
