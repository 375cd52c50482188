#pragma once
// Reads a communications file back into the fields cmnmake took from its
// data set: the counts, every label and, per row, the identifier, the two
// row integers, the values (two digits of each) and the qualifiers, each from
// the columns the format puts it in. The header, the label lines and a row's
// lines are read whole; a line that ends with CR LF or with LF alone is taken.
//
// A file that is not one fails at its first line that cannot be one
// (cmn::Failure, "NAME:LINE:COLUMN: message"), without reading further than
// the longest line such a file can hold; a file that ends before the rows
// its header announces gives the rows before, and damage() tells where.

#include <cstdint>
#include <optional>
#include <string>

#include "common/unique_fd.h"
#include "dataset/dataset_reader.h"

namespace communications {

// Where the rows stopped before the ones the header announces.
struct Ending {
  int row = 0;               // 1-based: the row that is missing
  std::uint64_t offset = 0;  // the byte of the file where its row line would begin
};

class CommunicationsReader {
 public:
  // Opens `path` and reads its header and label lines; `name` is what
  // messages call it. Throws cmn::Failure, or cmn::StopRequested when a stop
  // ends a wait (a FIFO).
  CommunicationsReader(const std::string& path, std::string name);

  // The counts and labels, as a data set's header holds them; the 8 unused
  // bytes are not in the file and read as zeros.
  const dataset::Header& header() const { return header_; }

  // The next row; false once the announced rows are read, or when the file
  // ends first (ending() then tells).
  bool next_row(dataset::Row& row);
  const std::optional<Ending>& ending() const { return ending_; }

 private:
  bool read_line(std::string& line);
  std::int32_t integer_field(const std::string& line, std::size_t at) const;
  float value_field(const std::string& line, std::size_t at) const;

  std::string name_;
  cmn::UniqueFd fd_;
  char buffer_[1 << 16];
  std::size_t at_ = 0, length_ = 0;
  std::uint64_t offset_ = 0;
  long line_number_ = 0;
  dataset::Header header_;
  int rows_read_ = 0;
  std::optional<Ending> ending_;
};

}  // namespace communications
