#include "dataset_writer.h"

#include <bit>
#include <stdexcept>

namespace testkit {

namespace {

constexpr std::string_view kQualifierCharacters = " BLNGTH*";

int qualifier_code(char qualifier) {
  std::size_t at = kQualifierCharacters.find(qualifier);
  if (at == std::string_view::npos) throw std::invalid_argument(std::string("no qualifier '") + qualifier + "'");
  return static_cast<int>(at);
}

std::string le32_bits(std::uint32_t v) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return out;
}

}  // namespace

std::string le16(std::int16_t v) {
  auto u = static_cast<std::uint16_t>(v);
  return {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
}

std::string le32(std::int32_t v) { return le32_bits(static_cast<std::uint32_t>(v)); }

std::string float_bytes(float v) { return le32_bits(std::bit_cast<std::uint32_t>(v)); }

std::string header_record(std::int16_t rows, std::int16_t columns, const std::vector<std::string>& labels,
                          std::string_view extra) {
  std::string out(8, '\0');
  out += le16(rows);
  out += le16(columns);
  for (const std::string& label : labels) {
    std::string field = label.substr(0, 8);
    field.resize(8, ' ');
    out += field;
  }
  out += extra;
  return out;
}

std::vector<std::uint16_t> pack_qualifiers(const std::vector<int>& codes) {
  std::vector<std::uint16_t> words;
  for (std::size_t first = 0; first < codes.size(); first += 5) {
    std::uint16_t word = 0;
    for (std::size_t i = first; i < codes.size() && i < first + 5; ++i)
      word = static_cast<std::uint16_t>(word << 3 | (codes[i] & 7));
    words.push_back(word);
  }
  return words;
}

RowRecord::RowRecord(std::string_view identifier, std::int32_t first, std::int32_t second)
    : identifier_(identifier.substr(0, 16)), first_(first), second_(second) {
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
  std::string out = le16(leading_) + identifier_ + le32(first_) + le32(second_);
  for (std::uint32_t bits : values_) out += le32_bits(bits);
  for (std::uint16_t word : raw_words_set_ ? raw_words_ : pack_qualifiers(codes_))
    out += le16(static_cast<std::int16_t>(word));
  out += extra_;
  return out.substr(0, cut_);
}

DataSetWriter::DataSetWriter() : bytes_("K") {}

DataSetWriter& DataSetWriter::record(std::string_view data) {
  while (data.size() > 128) {
    block(0x81, data.substr(0, 128));
    data.remove_prefix(128);
  }
  return block(static_cast<std::uint8_t>(data.size()), data);
}

DataSetWriter& DataSetWriter::record_closed_by_empty_block(std::string_view data) {
  if (data.size() % 128 != 0) throw std::invalid_argument("record_closed_by_empty_block needs whole blocks");
  for (; !data.empty(); data.remove_prefix(128)) block(0x81, data.substr(0, 128));
  return block(0x00, {});
}

DataSetWriter& DataSetWriter::block(std::uint8_t lead, std::string_view data) { return block(lead, data, lead); }

DataSetWriter& DataSetWriter::block(std::uint8_t lead, std::string_view data, std::uint8_t trail) {
  bytes_ += static_cast<char>(lead);
  bytes_ += data;
  bytes_ += static_cast<char>(trail);
  return *this;
}

DataSetWriter& DataSetWriter::final_mark() {
  bytes_ += static_cast<char>(0x82);
  return *this;
}

DataSetWriter& DataSetWriter::raw(std::string_view bytes) {
  bytes_ += bytes;
  return *this;
}

}  // namespace testkit
