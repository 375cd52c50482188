#pragma once
// The two kinds of record the converter reads: the header and the rows.

#include <array>
#include <cstdint>

#include "record_file.h"
#include "record_format.h"

namespace cmnmake {

using Label = std::array<char, kLabelSize>;

struct Header {
  std::int16_t row_count = 0;
  std::int16_t column_count = 0;
  std::array<Label, kMaxColumns> labels{};
};

struct Row {
  std::int16_t leading_integer = 0;
  std::array<char, kIdentifierSize> identifier{};
  std::int32_t first_integer = 0;
  std::int32_t second_integer = 0;
  std::array<float, kMaxColumns> values{};
  std::array<char, kMaxColumns> qualifiers{};
};

// Reads the first record. Damage, a short record, the end of the data set
// inside it and a column count outside 0..60 throw FileError.
Header read_header(RecordFile& file);

// Reads the next row record of a data set with `columns` columns (0..60).
// When the status is not ok, `row` holds nothing of meaning.
ReadStatus read_row(RecordFile& file, int columns, Row& row);

// The qualifier characters of `columns` columns from their packed words.
void unpack_qualifiers(const std::uint16_t* words, int columns, char* qualifiers);

}  // namespace cmnmake
