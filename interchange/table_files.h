#pragma once
// Data sets and communications files as tables: the rows read from either
// (a communications file holds the same fields, with two digits of each
// value), and a sink that writes a data set.

#include <cstdint>
#include <memory>
#include <string>

#include "common/output_file.h"
#include "interchange/table.h"

namespace cmndata {

// Opens `path` ("-": standard input; `name` is what messages call it) and
// reads its header. A data set begins with the byte 4B, a communications
// file never does. Throws cmn::Failure when the header cannot be read,
// cmn::StopRequested when a stop ends a wait.
std::unique_ptr<TableSource> open_table(const std::string& path, const std::string& name);

// Writes a data set into `file`: the header first, then the rows; finish()
// puts the row count in the header when it differs from the one given.
// Throws cmn::Failure when the count cannot be put right (an output that
// cannot be written at an offset, and a header count that was wrong).
class DataSetSink : public TableSink {
 public:
  explicit DataSetSink(cmn::OutputFile& file) : file_(file) {}
  void header(const TableHeader& header) override;
  void row(const dataset::Row& row) override;
  void finish(std::int16_t announced) override;
  bool takes_records() const override { return true; }
  void records(std::string_view bytes) override { file_.write(bytes); }
  bool writes_without_waiting() const override { return file_.regular(); }

 private:
  cmn::OutputFile& file_;
  int columns_ = 0;
  std::int16_t announced_ = 0;
  std::string record_, bytes_;
};

// Appends the row's record, cut into blocks, as DataSetSink::records takes
// it; `scratch` holds the record's content meanwhile.
void append_row_record(std::string& out, const dataset::Row& row, int columns, std::string& scratch);

}  // namespace cmndata
