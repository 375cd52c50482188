/*
 * Turns the records of a data set file into one header and a series of rows. DataSetReader opens
 * the file and takes the header in its constructor, then reads one row per next_row call. Both
 * kinds of record are stepped through with begin_record, take_bytes and end_record and decoded
 * from little-endian bytes. A bad header throws DataSetError, while a bad row is kept as damage
 * and ends the rows. All calls share one file position, so records after the rows can be counted
 * only when every row has been read.
 */
#include "dataset/dataset_reader.h"

#include <array>
#include <bit>
#include <cstring>
#include <string>

#include "dataset/dataset_error.h"

namespace dataset {

namespace {

std::uint16_t little_u16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

// Each byte is widened before its shift, because a top byte of 0x80 or more shifted by 24 would
// not fit an int. Building the word from bytes also makes the result independent of the machine's
// byte order.
std::uint32_t little_u32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// A header failure names the byte where it was found.
[[noreturn]] void header_failure(const RecordFile& file, ReadStatus status) {
  // Stands for every failure that is not one of the two named below.
  Fault fault = Fault::end_inside_header;
  if (status == ReadStatus::bad_lead_byte) fault = Fault::bad_lead_byte;
  if (status == ReadStatus::record_too_short) fault = Fault::record_too_short;
  throw DataSetError(fault, file.path(), file.offset());
}

void check(const RecordFile& file, ReadStatus status) {
  if (status != ReadStatus::ok) header_failure(file, status);
}

// The characters of every two and every three packed codes, so that a
// word is unpacked in two look-ups instead of five.
template <int n>
constexpr auto qualifier_groups() {
  // One entry for each bit pattern: 64 pairs and 512 triples. The first character comes from the
  // highest code, so the pair entry for binary 001010 holds the characters of codes 1 and 2.
  std::array<std::array<char, n>, 1u << (kQualifierBits * n)> groups{};
  for (unsigned bits = 0; bits < groups.size(); ++bits)
    for (int j = 0; j < n; ++j)
      groups[bits][static_cast<std::size_t>(j)] =
          qualifier_table[(bits >> (kQualifierBits * (n - 1 - j))) & kQualifierMask];
  return groups;
}
constexpr auto kQualifierPairs = qualifier_groups<2>();
constexpr auto kQualifierTriples = qualifier_groups<3>();

}  // namespace

Header read_header(RecordFile& file) {
  Header header;
  // Kept from before the lead byte is taken; the 1 added in the column count error below steps
  // over that byte.
  const std::uint64_t start = file.offset();
  check(file, file.begin_record());
  std::uint8_t fixed[kHeaderFixedSize];
  check(file, file.take_bytes(sizeof fixed, fixed));
  std::memcpy(header.unused.data(), fixed, kHeaderUnusedSize);
  // The counts are signed 16-bit numbers: bytes FF FF give -1, which the range check then refuses
  // for the columns.
  header.row_count = static_cast<std::int16_t>(little_u16(fixed + kHeaderRowCountOffset));
  header.column_count = static_cast<std::int16_t>(little_u16(fixed + kHeaderColumnCountOffset));
  // Refused before the labels are taken: the tables hold no more than 60.
  if (header.column_count < 0 || header.column_count > kMaxColumns)
    throw DataSetError(Fault::column_count_out_of_range, file.path(), start + 1 + kHeaderColumnCountOffset, 0,
                       header.column_count);
  for (int c = 0; c < header.column_count; ++c) {
    std::uint8_t label[kLabelSize];
    check(file, file.take_bytes(kLabelSize, label));
    std::memcpy(header.labels[static_cast<std::size_t>(c)].data(), label, kLabelSize);
  }
  check(file, file.end_record());
  header.bytes_passed_over = file.bytes_passed_over();
  return header;
}

// Fills row only after the whole record has been read, so a failure leaves the caller's row as it
// was. columns must lie within 0 to 60, as read_header ensures, because the buffers have fixed
// sizes.
ReadStatus read_row(RecordFile& file, int columns, Row& row) {
  std::uint8_t bytes[kMaxRowRecordSize];
  ReadStatus status = file.begin_record();
  if (status != ReadStatus::ok) return status;
  status = file.take_bytes(row_record_size(columns), bytes);
  if (status != ReadStatus::ok) return status;
  status = file.end_record();
  if (status != ReadStatus::ok) return status;
  row.bytes_passed_over = file.bytes_passed_over();

  row.leading_integer = static_cast<std::int16_t>(little_u16(bytes + kRowLeadingIntegerOffset));
  std::memcpy(row.identifier.data(), bytes + kRowIdentifierOffset, kIdentifierSize);
  row.first_integer = static_cast<std::int32_t>(little_u32(bytes + kRowFirstIntegerOffset));
  row.second_integer = static_cast<std::int32_t>(little_u32(bytes + kRowSecondIntegerOffset));
  const std::uint8_t* value = bytes + kRowFixedSize;
  for (int c = 0; c < columns; ++c, value += kValueSize)
    row.values[static_cast<std::size_t>(c)] = std::bit_cast<float>(little_u32(value));
  std::uint16_t words[kMaxPackedWords];
  int word_count = packed_word_count(columns);
  for (int k = 0; k < word_count; ++k, value += kPackedWordSize) words[k] = little_u16(value);
  unpack_qualifiers(words, columns, row.qualifiers.data());
  return ReadStatus::ok;
}

// Seven columns take two words: the first gives five codes, and the second holds the sixth in bits
// 3 to 5 and the seventh in bits 0 to 2.
void unpack_qualifiers(const std::uint16_t* words, int columns, char* qualifiers) {
  int c = 0;
  for (; columns - c >= kQualifiersPerWord; c += kQualifiersPerWord, ++words) {
    // A full word's five codes, from its high bits down: two, then three.
    const unsigned word = *words;
    std::memcpy(qualifiers + c, kQualifierPairs[(word >> (3 * kQualifierBits)) & 63].data(), 2);
    std::memcpy(qualifiers + c + 2, kQualifierTriples[word & 511].data(), 3);
  }
  // A short last word keeps its codes right-aligned.
  const int codes = columns - c;
  // When columns is a multiple of five no codes are left, and words, by now past the last one, is
  // not read.
  for (int j = 0; j < codes; ++j, ++c)
    qualifiers[c] = qualifier_table[(*words >> (kQualifierBits * (codes - 1 - j))) & kQualifierMask];
}

DataSetReader::DataSetReader(const std::string& path) {
  file_.open_record_file(path);
  header_ = read_header(file_);
}

bool DataSetReader::next_row(Row& row) {
  // Damage is final: every later call returns false. A row count of zero or below gives no rows at
  // all.
  if (damaged() || rows_read_ >= header_.row_count) return false;
  const ReadStatus status = read_row(file_, header_.column_count, row);
  if (status != ReadStatus::ok) {
    // A bad lead byte was taken already; the damage is that byte.
    const std::uint64_t at = file_.offset() - (status == ReadStatus::bad_lead_byte ? 1 : 0);
    // Rows are numbered from 1, so the damaged one is the row after those already read.
    damage_ = {rows_read_ + 1, at, status};
    return false;
  }
  ++rows_read_;
  return true;
}

int DataSetReader::count_records_after_rows() {
  // Before the last row has been read, the records ahead would still be rows, so nothing is
  // counted.
  if (damaged() || rows_read_ < header_.row_count) return 0;
  int records = 0;
  while (file_.begin_record() == ReadStatus::ok && file_.end_record() == ReadStatus::ok) ++records;
  // Only records that both begin and end properly are in the count; the first failure, the end of
  // the data included, stops it.
  return records;
}

}  // namespace dataset
