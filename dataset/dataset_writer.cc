/*
 * Builds a data set's bytes in strings: small appenders lay down numbers, labels and blocks,
 * larger ones compose record contents, and append_record cuts a content into framed blocks.
 * DataSetFileWriter composes each content in record_, frames it into buffer_ and writes the buffer
 * out once it reaches kFlushSize. The header must come before the rows, because its column count
 * sets their size, and finish must come last, as it writes out what is still buffered.
 */
#include "dataset/dataset_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <stdexcept>

#include "common/interruptible_io.h"
#include "dataset/dataset_error.h"

namespace dataset {

namespace {

constexpr std::size_t kFlushSize = 1 << 16;

// Little-endian, whatever the machine's order; each returns the byte after.
char* put_u16(char* at, std::uint16_t value) {
  at[0] = static_cast<char>(value & 0xFF);
  at[1] = static_cast<char>(value >> 8);
  return at + 2;
}

char* put_u32(char* at, std::uint32_t value) {
  // The low byte goes first: 0x12345678 is stored as 78 56 34 12.
  for (int k = 0; k < 4; ++k) at[k] = static_cast<char>((value >> (8 * k)) & 0xFF);
  return at + 4;
}

}  // namespace

void append_u16(std::string& out, std::uint16_t value) {
  char bytes[2];
  out.append(bytes, put_u16(bytes, value));
}

void append_u32(std::string& out, std::uint32_t value) {
  char bytes[4];
  out.append(bytes, put_u32(bytes, value));
}

void append_file_mark(std::string& out) { out += static_cast<char>(kFileMark); }

void append_final_mark(std::string& out) { out += static_cast<char>(kLeadFinalMark); }

void append_block(std::string& out, std::uint8_t lead, std::string_view data, std::uint8_t trail) {
  out += static_cast<char>(lead);
  out += data;
  out += static_cast<char>(trail);
}

void append_record(std::string& out, std::string_view data) {
  // Strictly greater, so that exactly 128 bytes left become a last block of lead 80, not a full
  // block that promises more. A row of 60 columns, 290 bytes, becomes blocks of 128, 128 and 34
  // bytes with the lead bytes 81, 81 and 22 in hexadecimal.
  while (data.size() > kBlockDataSize) {
    append_block(out, kLeadFullBlock, data.substr(0, kBlockDataSize));
    data.remove_prefix(kBlockDataSize);
  }
  // 0 to 128 bytes left: the last block, its lead byte their number.
  append_block(out, static_cast<std::uint8_t>(data.size()), data);
}

void append_header_fields(std::string& out, const std::array<std::uint8_t, kHeaderUnusedSize>& unused,
                          std::int16_t row_count, std::int16_t column_count) {
  out.append(reinterpret_cast<const char*>(unused.data()), unused.size());
  append_u16(out, static_cast<std::uint16_t>(row_count));
  append_u16(out, static_cast<std::uint16_t>(column_count));
}

void append_label(std::string& out, const Label& label) { out.append(label.data(), label.size()); }

void append_header_content(std::string& out, const Header& header) {
  // Checked before the first append, so a refused header leaves out as it was; the bound also
  // keeps the loop below inside the label array.
  if (header.column_count < 0 || header.column_count > kMaxColumns)
    throw std::invalid_argument("a data set holds 0 to " + std::to_string(kMaxColumns) + " columns, not " +
                                std::to_string(header.column_count));
  append_header_fields(out, header.unused, header.row_count, header.column_count);
  for (int c = 0; c < header.column_count; ++c) append_label(out, header.labels[static_cast<std::size_t>(c)]);
}

void append_row_fields(std::string& out, std::int16_t leading_integer, const char* identifier,
                       std::int32_t first_integer, std::int32_t second_integer) {
  append_u16(out, static_cast<std::uint16_t>(leading_integer));
  out.append(identifier, kIdentifierSize);
  append_u32(out, static_cast<std::uint32_t>(first_integer));
  append_u32(out, static_cast<std::uint32_t>(second_integer));
}

void append_value(std::string& out, float value) { append_u32(out, std::bit_cast<std::uint32_t>(value)); }

void append_packed_words(std::string& out, const std::uint16_t* words, int count) {
  for (int k = 0; k < count; ++k) append_u16(out, words[k]);
}

void append_row_content(std::string& out, const Row& row, int columns) {
  std::uint16_t words[kMaxPackedWords];
  // Packing comes before out grows, so an unknown qualifier throws with out unchanged. The caller
  // keeps columns within 0 to 60, the room in words and in the row's arrays.
  pack_qualifiers(row.qualifiers.data(), columns, words);
  // The record's size is known: its bytes are put in place, not appended one
  // by one (import writes a row of 60 values 32767 times).
  const std::size_t start = out.size();
  out.resize(start + row_record_size(columns));
  // Taken after the resize, which may move the string's storage.
  char* const record = out.data() + start;
  put_u16(record + kRowLeadingIntegerOffset, static_cast<std::uint16_t>(row.leading_integer));
  std::copy_n(row.identifier.data(), kIdentifierSize, record + kRowIdentifierOffset);
  put_u32(record + kRowFirstIntegerOffset, static_cast<std::uint32_t>(row.first_integer));
  put_u32(record + kRowSecondIntegerOffset, static_cast<std::uint32_t>(row.second_integer));
  char* at = record + kRowFixedSize;
  for (int c = 0; c < columns; ++c)
    at = put_u32(at, std::bit_cast<std::uint32_t>(row.values[static_cast<std::size_t>(c)]));
  for (int k = 0; k < packed_word_count(columns); ++k) at = put_u16(at, words[k]);
}

// The caller gives words room for packed_word_count(columns) entries. The seven qualifiers BLNGT*H
// have the codes 1 2 3 4 5 and 7 6, which make the words 012345 and 076 in octal, 5349 and 62.
// Five codes take 15 bits, so bit 15 stays 0.
void pack_qualifiers(const char* qualifiers, int columns, std::uint16_t* words) {
  for (int first = 0; first < columns; first += kQualifiersPerWord, ++words) {
    // The word's codes as base-8 digits, the first column's the highest; a
    // short last word keeps them right-aligned.
    unsigned word = 0;
    for (int c = first; c < std::min(columns, first + kQualifiersPerWord); ++c) {
      const std::optional<int> code = qualifier_code(qualifiers[c]);
      if (!code) throw std::invalid_argument(std::string("no qualifier '") + qualifiers[c] + "'");
      word = word << kQualifierBits | static_cast<unsigned>(*code);
    }
    *words = static_cast<std::uint16_t>(word);
  }
}

DataSetFileWriter::DataSetFileWriter(const std::string& path)
    : DataSetFileWriter(
          cmn::UniqueFd(cmn::open_interruptible(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)), path) {}

DataSetFileWriter::DataSetFileWriter(cmn::UniqueFd fd, std::string path) : fd_(std::move(fd)), path_(std::move(path)) {
  // errno must still be what the failed open left, since it chooses the fault: EINTR stands for a
  // stop request, any other value for a refusal.
  if (!fd_) throw DataSetError(errno == EINTR ? Fault::stopped : Fault::open_refused, path_, 0, errno);
  append_file_mark(buffer_);
}

void DataSetFileWriter::write_header(const Header& header) {
  record_.clear();
  append_header_content(record_, header);
  append_record(buffer_, record_);
  // Set only once the header is accepted; until then the initial -1 makes write_row refuse.
  column_count_ = header.column_count;
  if (buffer_.size() >= kFlushSize) flush();
}

void DataSetFileWriter::write_row(const Row& row) {
  if (column_count_ < 0) throw std::logic_error("a row written before the header");
  record_.clear();
  append_row_content(record_, row, column_count_);
  append_record(buffer_, record_);
  ++rows_written_;
  if (buffer_.size() >= kFlushSize) flush();
}

// written_ counts only buffers written whole, so on a failure the bytes of the partial write are
// added to give the offset where writing stopped.
void DataSetFileWriter::flush() {
  const cmn::IoResult wrote = cmn::write_all(fd_.get(), buffer_.data(), buffer_.size());
  if (wrote.stopped()) throw DataSetError(Fault::stopped, path_, written_ + wrote.bytes, wrote.error);
  if (wrote.error != 0) throw DataSetError(Fault::write_refused, path_, written_ + wrote.bytes, wrote.error);
  written_ += buffer_.size();
  buffer_.clear();
}

void DataSetFileWriter::finish(std::optional<std::int16_t> row_count) {
  append_final_mark(buffer_);
  // Must come before the count is set: the header may still lie in buffer_, and writing it
  // afterwards would put its old count over the new one.
  flush();
  if (row_count) {
    std::string count;
    append_u16(count, static_cast<std::uint16_t>(*row_count));
    // The offset is 10: the file mark, the lead byte and the 8 unused bytes come before the count.
    // It lies within the first block, so no frame byte splits it. A count of 300 is stored as 2C
    // 01.
    if (::pwrite(fd_.get(), count.data(), count.size(), static_cast<off_t>(kRowCountFileOffset)) !=
        static_cast<ssize_t>(count.size()))
      throw DataSetError(Fault::write_refused, path_, kRowCountFileOffset, errno);
  }
  // The close is checked too, because a file system may report a failed write only then.
  if (!fd_.close()) throw DataSetError(Fault::write_refused, path_, written_, errno);
}

}  // namespace dataset
