#pragma once
// The two kinds of record in a data set, the header and the rows, read from
// its record file; and a whole data set read row by row.

#include <array>
#include <cstdint>
#include <string>

#include "dataset/record_file.h"
#include "dataset/record_format.h"

namespace dataset {

using Label = std::array<char, kLabelSize>;
using Identifier = std::array<char, kIdentifierSize>;

struct Header {
  std::array<std::uint8_t, kHeaderUnusedSize> unused{};
  std::int16_t row_count = 0;
  std::int16_t column_count = 0;
  std::array<Label, kMaxColumns> labels{};
  std::size_t bytes_passed_over = 0;  // stored beyond the labels
};

struct Row {
  std::int16_t leading_integer = 0;
  Identifier identifier{};
  std::int32_t first_integer = 0;
  std::int32_t second_integer = 0;
  std::array<float, kMaxColumns> values{};
  std::array<char, kMaxColumns> qualifiers{};
  std::size_t bytes_passed_over = 0;  // stored beyond the packed words
};

// Reads the first record. Damage, a short record, the end of the data set
// inside it and a column count outside 0..60 throw DataSetError.
Header read_header(RecordFile& file);

// Reads the next row record of a data set with `columns` columns (0..60).
// When the status is not ok, `row` holds nothing of meaning.
ReadStatus read_row(RecordFile& file, int columns, Row& row);

// The qualifier characters of `columns` columns from their packed words.
void unpack_qualifiers(const std::uint16_t* words, int columns, char* qualifiers);

// A whole data set, row by row:
//
//   dataset::DataSetReader reader(path);          // throws DataSetError
//   dataset::Row row;
//   while (reader.next_row(row)) use(reader.rows_read(), row);
//   if (reader.damaged()) report(reader.damage());
class DataSetReader {
 public:
  // Where the rows stopped before the header's count was reached.
  struct Damage {
    int row = 0;  // the row (1 for the first) that could not be read
    // The byte of the file where it was found: the bad lead byte, the first
    // byte after the record too short, or the end of the data.
    std::uint64_t offset = 0;
    ReadStatus status = ReadStatus::ok;  // end_of_data, record_too_short or bad_lead_byte
  };

  // Opens the data set and reads its header.
  explicit DataSetReader(const std::string& path);

  const Header& header() const { return header_; }
  const RecordFile& file() const { return file_; }

  // The next of the rows the header announces; false once they are all read
  // or the data set ended or was damaged first (damaged() then tells).
  bool next_row(Row& row);
  int rows_read() const { return rows_read_; }
  bool damaged() const { return damage_.status != ReadStatus::ok; }
  // Once the announced rows are read: how many records still follow them
  // before the final mark, the end or damage. No reader of the announced
  // count ever takes them; this reads them, so call it last.
  int count_records_after_rows();
  const Damage& damage() const { return damage_; }

 private:
  RecordFile file_;
  Header header_;
  int rows_read_ = 0;
  Damage damage_;
};

}  // namespace dataset
