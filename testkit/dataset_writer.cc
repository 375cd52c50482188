/*
 * Assembles data sets in memory, leaving the byte layout to the append functions of dataset.
 * header_record and RowRecord::bytes give the content of one record; DataSetWriter frames such
 * content in blocks and appends it to its one buffer, in the order of the calls. Nothing here
 * checks that order or that the pieces agree, so damaged sets are built with the same calls, and a
 * complete one needs final_mark as its last call.
 */
#include "testkit/dataset_writer.h"

#include <bit>
#include <stdexcept>

#include "dataset/dataset_writer.h"

namespace testkit {

namespace {

int qualifier_code(char qualifier) {
  const std::optional<int> code = dataset::qualifier_code(qualifier);
  // A wrong character in a test stops it here instead of packing some other code.
  if (!code) throw std::invalid_argument(std::string("no qualifier '") + qualifier + "'");
  return *code;
}

}  // namespace

std::string le16(std::int16_t v) {
  std::string out;
  dataset::append_u16(out, static_cast<std::uint16_t>(v));
  return out;
}

std::string le32(std::int32_t v) {
  std::string out;
  dataset::append_u32(out, static_cast<std::uint32_t>(v));
  return out;
}

std::string float_bytes(float v) {
  std::string out;
  dataset::append_value(out, v);
  return out;
}

std::string header_record(std::int16_t rows, std::int16_t columns, const std::vector<std::string>& labels,
                          std::string_view extra) {
  std::string out;
  dataset::append_header_fields(out, {}, rows, columns);
  for (const std::string& label : labels) {
    dataset::Label field;
    // Blanks first, because copy writes at most the field's size and pads nothing: C1 leaves six
    // blanks behind it, and a longer label is cut.
    field.fill(' ');
    label.copy(field.data(), field.size());
    dataset::append_label(out, field);
  }
  out += extra;
  return out;
}

std::vector<std::uint16_t> pack_qualifiers(const std::vector<int>& codes) {
  std::string characters;
  // The packer takes characters, so codes are turned back into them; & 7 keeps the index within 0
  // to 7, a code of 9 counting as 1.
  for (int code : codes) characters += dataset::qualifier_table[static_cast<std::size_t>(code & 7)];
  std::vector<std::uint16_t> words(
      static_cast<std::size_t>(dataset::packed_word_count(static_cast<int>(codes.size()))));
  dataset::pack_qualifiers(characters.data(), static_cast<int>(codes.size()), words.data());
  return words;
}

RowRecord::RowRecord(std::string_view identifier, std::int32_t first, std::int32_t second)
    : identifier_(identifier.substr(0, 16)), first_(first), second_(second) {
  // bytes() hands on a bare pointer without a length, so exactly 16 characters must stand behind
  // it.
  identifier_.resize(16, ' ');
}

RowRecord& RowRecord::leading_integer(std::int16_t value) {
  leading_ = value;
  return *this;
}

RowRecord& RowRecord::value(float v, char qualifier) { return value_bits(std::bit_cast<std::uint32_t>(v), qualifier); }

RowRecord& RowRecord::value_bits(std::uint32_t bits, char qualifier) {
  values_.push_back(bits);
  codes_.push_back(qualifier_code(qualifier));
  return *this;
}

RowRecord& RowRecord::packed_words(std::vector<std::uint16_t> words) {
  raw_words_ = std::move(words);
  // A flag and not a test for emptiness: an empty list is a valid choice and writes no packed
  // words at all.
  raw_words_set_ = true;
  return *this;
}

RowRecord& RowRecord::extra(std::string_view bytes) {
  extra_ += bytes;
  return *this;
}

RowRecord& RowRecord::cut_to(std::size_t n) {
  cut_ = n;
  return *this;
}

std::string RowRecord::bytes() const {
  std::string out;
  dataset::append_row_fields(out, leading_, identifier_.data(), first_, second_);
  // Raw bits, so that every NaN pattern reaches the file as given.
  for (std::uint32_t bits : values_) dataset::append_u32(out, bits);
  const std::vector<std::uint16_t> words = raw_words_set_ ? raw_words_ : pack_qualifiers(codes_);
  dataset::append_packed_words(out, words.data(), static_cast<int>(words.size()));
  out += extra_;
  // The cut comes last and so can fall anywhere, even inside extra_; the default npos keeps
  // everything.
  return out.substr(0, cut_);
}

DataSetWriter::DataSetWriter() { dataset::append_file_mark(bytes_); }

DataSetWriter& DataSetWriter::record(std::string_view data) {
  dataset::append_record(bytes_, data);
  return *this;
}

DataSetWriter& DataSetWriter::record_closed_by_empty_block(std::string_view data) {
  // Empty data passes and gives the closing block alone; 256 bytes give two full blocks and the
  // closing one.
  if (data.size() % dataset::kBlockDataSize != 0)
    throw std::invalid_argument("record_closed_by_empty_block needs whole blocks");
  for (; !data.empty(); data.remove_prefix(dataset::kBlockDataSize))
    block(dataset::kLeadFullBlock, data.substr(0, dataset::kBlockDataSize));
  return block(0x00, {});
}

DataSetWriter& DataSetWriter::block(std::uint8_t lead, std::string_view data) { return block(lead, data, lead); }

DataSetWriter& DataSetWriter::block(std::uint8_t lead, std::string_view data, std::uint8_t trail) {
  dataset::append_block(bytes_, lead, data, trail);
  return *this;
}

DataSetWriter& DataSetWriter::final_mark() {
  dataset::append_final_mark(bytes_);
  return *this;
}

DataSetWriter& DataSetWriter::raw(std::string_view bytes) {
  bytes_ += bytes;
  return *this;
}

std::string plain_data_set(int rows, int columns) {
  std::vector<std::string> labels;
  for (int c = 0; c < columns; ++c) labels.push_back("C" + std::to_string(c + 1));
  DataSetWriter w;
  w.record(header_record(static_cast<std::int16_t>(rows), static_cast<std::int16_t>(columns), labels));
  for (int r = 0; r < rows; ++r) {
    // Four characters hold the position, so it wraps: row 1000 has 0 again. Row 5 gives two blanks
    // and 50, which makes an identifier of 4 + 4 + 8 = 16 characters.
    const std::string depth = std::to_string(10 * r % 10000);
    RowRecord row("BH01" + std::string(4 - depth.size(), ' ') + depth + "CORE A01", r, -r);
    for (int c = 0; c < columns; ++c) row.value(static_cast<float>(r * 61 + c) / 7.0f, "BLNGTH* "[c % 8]);
    w.record(row.bytes());
  }
  return w.final_mark().str();
}

}  // namespace testkit
