#pragma once
// Writes data sets: the container's pieces and the record contents, each
// appended to a string of bytes, and a whole data set written to a file.
//
// A record is cut as a sound data set stores it: blocks of 128 data bytes
// with lead 81 while more than 128 bytes remain, then one last block of the
// 0 to 128 bytes left (its lead byte their number), each trail byte equal to
// its lead byte; the final mark 82 follows the last record.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/unique_fd.h"
#include "dataset/dataset_reader.h"
#include "dataset/record_format.h"

namespace dataset {

void append_u16(std::string& out, std::uint16_t value);
void append_u32(std::string& out, std::uint32_t value);

// The container.
void append_file_mark(std::string& out);
void append_record(std::string& out, std::string_view data);
void append_final_mark(std::string& out);
// One block as given, for records cut otherwise (and damaged ones, in tests).
void append_block(std::string& out, std::uint8_t lead, std::string_view data, std::uint8_t trail);
inline void append_block(std::string& out, std::uint8_t lead, std::string_view data) {
  append_block(out, lead, data, lead);
}

// The header record's content: its fixed fields, then one label per column.
void append_header_fields(std::string& out, const std::array<std::uint8_t, kHeaderUnusedSize>& unused,
                          std::int16_t row_count, std::int16_t column_count);
void append_label(std::string& out, const Label& label);
void append_header_content(std::string& out, const Header& header);

// The row record's content: its fixed fields, the values, the packed words.
void append_row_fields(std::string& out, std::int16_t leading_integer, const char* identifier,
                       std::int32_t first_integer, std::int32_t second_integer);
void append_value(std::string& out, float value);
void append_packed_words(std::string& out, const std::uint16_t* words, int count);
void append_row_content(std::string& out, const Row& row, int columns);

// Packs the qualifier characters of `columns` columns into their words, the
// reverse of unpack_qualifiers. A character outside the table throws
// std::invalid_argument.
void pack_qualifiers(const char* qualifiers, int columns, std::uint16_t* words);

// A data set written to a file, record by record:
//
//   dataset::DataSetFileWriter out(path);     // DataSetError on a refusal
//   out.write_header(header);                 // its row count may be set at finish
//   for (...) out.write_row(row);
//   out.finish(rows_written);                 // final mark, all written out, closed
//
// A failed write or a stop request throws DataSetError (write_refused,
// stopped); the file is then incomplete, and the caller that wants nothing
// half-written writes beside the final name and renames it into place.
class DataSetFileWriter {
 public:
  // Creates `path`, emptying an existing file.
  explicit DataSetFileWriter(const std::string& path);
  // Writes to a file the caller opened; `path` names it in errors.
  DataSetFileWriter(cmn::UniqueFd fd, std::string path);

  // A header whose column count is outside 0..60 throws std::invalid_argument.
  void write_header(const Header& header);
  // A qualifier outside the table throws std::invalid_argument.
  void write_row(const Row& row);
  // Writes the final mark and closes. With `row_count`, the header's count is
  // set to it first (for a writer that learns it at the end: the file must
  // then be one that can be written at an offset, a regular file).
  void finish(std::optional<std::int16_t> row_count = std::nullopt);

  int rows_written() const { return rows_written_; }

 private:
  void flush();

  cmn::UniqueFd fd_;
  std::string path_;
  std::string buffer_;
  std::string record_;
  std::uint64_t written_ = 0;
  int column_count_ = -1;
  int rows_written_ = 0;
};

// Where the header's row count lies in a file written as above.
inline constexpr std::uint64_t kRowCountFileOffset = 1 + 1 + kHeaderRowCountOffset;

}  // namespace dataset
