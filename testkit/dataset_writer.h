#pragma once
// Builds data sets byte by byte for tests: well-formed ones in a line or two,
// and every kind of damage the reader must cope with.
//
//   std::string set = DataSetWriter()
//       .record(header_record(2, 1, {"DEPTH   "}))
//       .record(RowRecord("BH010000A       ").value(1.5f, 'B').bytes())
//       .block(0x81, std::string(128, 'x'))   // a record that never closes
//       .final_mark()
//       .str();

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace testkit {

// Content of a header record: 8 unused bytes, R, C, the labels (each padded
// or cut to 8 bytes), then `extra` bytes. The labels need not number C.
std::string header_record(std::int16_t rows, std::int16_t columns, const std::vector<std::string>& labels,
                          std::string_view extra = {});

// Content of a row record; the qualifier words are packed from the
// qualifier characters given with each value unless set raw.
class RowRecord {
 public:
  explicit RowRecord(std::string_view identifier, std::int32_t first = 0, std::int32_t second = 0);

  RowRecord& leading_integer(std::int16_t value);
  RowRecord& value(float v, char qualifier = ' ');
  RowRecord& value_bits(std::uint32_t bits, char qualifier = ' ');
  // Replaces the packed words computed from the qualifiers.
  RowRecord& packed_words(std::vector<std::uint16_t> words);
  RowRecord& extra(std::string_view bytes);
  // The record cut to its first n bytes.
  RowRecord& cut_to(std::size_t n);

  std::string bytes() const;

 private:
  std::int16_t leading_ = 0;
  std::string identifier_;
  std::int32_t first_, second_;
  std::vector<std::uint32_t> values_;
  std::vector<int> codes_;
  std::vector<std::uint16_t> raw_words_;
  bool raw_words_set_ = false;
  std::string extra_;
  std::size_t cut_ = std::string::npos;
};

// Packs qualifier codes (0..7) into words as the data set stores them.
std::vector<std::uint16_t> pack_qualifiers(const std::vector<int>& codes);

class DataSetWriter {
 public:
  DataSetWriter();  // starts with the file mark

  // The record cut as a data set stores it: blocks of lead 81 while more than
  // 128 bytes remain, then one block of the 0 to 128 left.
  DataSetWriter& record(std::string_view data);
  // Full 128-byte blocks, closed by an empty block of lead 00 (data must be a
  // multiple of 128 bytes long).
  DataSetWriter& record_closed_by_empty_block(std::string_view data);
  // One block as given; the trail byte equals the lead unless named.
  DataSetWriter& block(std::uint8_t lead, std::string_view data);
  DataSetWriter& block(std::uint8_t lead, std::string_view data, std::uint8_t trail);
  DataSetWriter& final_mark();
  DataSetWriter& raw(std::string_view bytes);

  const std::string& str() const { return bytes_; }
  std::size_t size() const { return bytes_.size(); }
  // The data set cut short after its first n bytes.
  std::string cut(std::size_t n) const { return bytes_.substr(0, n); }

 private:
  std::string bytes_;
};

// A well-formed data set of `rows` rows and `columns` columns labelled C1,
// C2, ...: row r (from 0) has the identifier BH01, its position 10 r in
// characters 5 to 8, and CORE A01; the integers r and -r; the value
// (61 r + c) / 7 in column c, the qualifiers B L N G T H * and blank in turn.
std::string plain_data_set(int rows, int columns);

// Little-endian pieces, for records built by hand.
std::string le16(std::int16_t v);
std::string le32(std::int32_t v);
std::string float_bytes(float v);

}  // namespace testkit
