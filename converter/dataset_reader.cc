/*
 * Decodes the header and row records of a data set from little-endian bytes into Header and Row.
 * Both readers follow the same order on the RecordFile: begin_record, take_bytes, end_record. They
 * differ in how trouble is told: read_header throws FileError, while read_row returns the status
 * and leaves the decision to its caller.
 */
#include "dataset_reader.h"

#include <bit>
#include <cstring>
#include <string>

#include "file_error.h"

namespace cmnmake {

namespace {

// Assembled byte by byte, so the result does not depend on the machine's byte order: 0x34, 0x12
// gives 0x1234.
std::uint16_t little_u16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// Each byte is widened before its shift; as a plain int, a high top byte would be shifted into the
// sign bit.
std::uint32_t little_u32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// A header failure names the data set and the byte where it was found.
[[noreturn]] void header_failure(const RecordFile& file, ReadStatus status) {
  std::string place = "HEADER, BYTE " + std::to_string(file.offset());
  switch (status) {
    case ReadStatus::bad_lead_byte:
      throw FileError(ErrorKind::blocking, kCodeBadLeadByte, file.file_name(), place);
    case ReadStatus::record_too_short:
      throw FileError(ErrorKind::operation, kCodeRecordTooShort, file.file_name(), place);
    case ReadStatus::end_of_data:
    case ReadStatus::ok:
      break;
  }
  // Reached for end_of_data; ok is listed only to complete the switch, since check never passes it
  // on.
  throw FileError(ErrorKind::operation, kCodeEndInsideHeader, file.file_name(), place);
}

void check(const RecordFile& file, ReadStatus status) {
  if (status != ReadStatus::ok) header_failure(file, status);
}

}  // namespace

Header read_header(RecordFile& file) {
  Header header;
  check(file, file.begin_record());
  std::uint8_t fixed[kHeaderFixedSize];
  check(file, file.take_bytes(sizeof fixed, fixed));
  header.row_count = static_cast<std::int16_t>(little_u16(fixed + kHeaderUnusedSize));
  // The cast restores the sign: 0xFFFF becomes -1, which the range check below refuses and reports
  // as -1.
  header.column_count = static_cast<std::int16_t>(little_u16(fixed + kHeaderUnusedSize + 2));
  // Refused before the labels are taken: the tables hold no more than 60.
  if (header.column_count < 0 || header.column_count > kMaxColumns)
    throw FileError(ErrorKind::data_format, kCodeColumnCountOutOfRange, file.file_name(),
                    "HEADER, COLUMN COUNT " + std::to_string(header.column_count));
  for (int c = 0; c < header.column_count; ++c) {
    std::uint8_t label[kLabelSize];
    check(file, file.take_bytes(kLabelSize, label));
    std::memcpy(header.labels[static_cast<std::size_t>(c)].data(), label, kLabelSize);
  }
  check(file, file.end_record());
  return header;
}

// columns must already be within 0..60, because the local arrays are sized for the largest row.
// The fields of row are filled only after end_record has succeeded, so a failed read leaves it
// unchanged.
ReadStatus read_row(RecordFile& file, int columns, Row& row) {
  std::uint8_t bytes[kMaxRowRecordSize];
  ReadStatus status = file.begin_record();
  if (status != ReadStatus::ok) return status;
  status = file.take_bytes(row_record_size(columns), bytes);
  if (status != ReadStatus::ok) return status;
  status = file.end_record();
  if (status != ReadStatus::ok) return status;

  row.leading_integer = static_cast<std::int16_t>(little_u16(bytes));
  std::memcpy(row.identifier.data(), bytes + 2, kIdentifierSize);
  row.first_integer = static_cast<std::int32_t>(little_u32(bytes + 18));
  row.second_integer = static_cast<std::int32_t>(little_u32(bytes + 22));
  const std::uint8_t* value = bytes + kRowFixedSize;
  for (int c = 0; c < columns; ++c, value += kValueSize)
    row.values[static_cast<std::size_t>(c)] = std::bit_cast<float>(little_u32(value));
  std::uint16_t words[kMaxPackedWords];
  int word_count = packed_word_count(columns);
  // value continues from where the last float ended, as the packed words follow the values
  // directly.
  for (int k = 0; k < word_count; ++k, value += kPackedWordSize) words[k] = little_u16(value);
  unpack_qualifiers(words, columns, row.qualifiers.data());
  return ReadStatus::ok;
}

void unpack_qualifiers(const std::uint16_t* words, int columns, char* qualifiers) {
  int last_word = packed_word_count(columns) - 1;
  // Zero here means the last word is full, not empty, so m then stays at kQualifiersPerWord.
  int short_word_codes = columns % kQualifiersPerWord;
  for (int c = 0; c < columns; ++c) {
    int k = c / kQualifiersPerWord;
    int j = c % kQualifiersPerWord;
    // A short last word keeps its codes right-aligned.
    int m = (k == last_word && short_word_codes != 0) ? short_word_codes : kQualifiersPerWord;
    // The first column's code sits highest among the m codes. In a short last word with three
    // codes, the shifts are 2, 1 and 0 times kQualifierBits. The mask keeps the table index within
    // 0..7.
    int code = (words[k] >> (kQualifierBits * (m - 1 - j))) & 7;
    qualifiers[c] = qualifier_table[static_cast<std::size_t>(code)];
  }
}

}  // namespace cmnmake
