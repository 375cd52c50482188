#pragma once
// The facts of the data set's container and record layouts, in one place:
// the reader (record_file.cc, dataset_reader.cc) and the writer
// (dataset_writer.cc) take every offset, size and code from here.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace dataset {

inline constexpr std::uint8_t kFileMark = 0x4B;  // 'K', the data set's first byte

// Lead bytes. 00 to 80 close a record and give its last block's data length;
// 81 is a full block with more to come; 82 ends the data set; above is damage.
inline constexpr std::uint8_t kLeadLastBlockMax = 0x80;
inline constexpr std::uint8_t kLeadFullBlock = 0x81;
inline constexpr std::uint8_t kLeadFinalMark = 0x82;
inline constexpr std::uint8_t kLeadFirstDamaged = 0x83;
inline constexpr std::size_t kBlockDataSize = 128;
// A block's lead and trail bytes around its data.
inline constexpr std::size_t kBlockFrameSize = 2;

inline constexpr int kMaxColumns = 60;
inline constexpr int kMaxRows = 32767;
inline constexpr std::size_t kLabelSize = 8;
inline constexpr std::size_t kIdentifierSize = 16;

// Header record: 8 unused bytes, R, C, then 8 label bytes per column.
inline constexpr std::size_t kHeaderUnusedSize = 8;
inline constexpr std::size_t kHeaderRowCountOffset = 8;
inline constexpr std::size_t kHeaderColumnCountOffset = 10;
inline constexpr std::size_t kHeaderFixedSize = 12;  // where the labels begin

// Row record: leading integer, identifier, two row integers, then the values
// and the packed qualifier words.
inline constexpr std::size_t kRowLeadingIntegerOffset = 0;
inline constexpr std::size_t kRowIdentifierOffset = 2;
inline constexpr std::size_t kRowFirstIntegerOffset = 18;
inline constexpr std::size_t kRowSecondIntegerOffset = 22;
inline constexpr std::size_t kRowFixedSize = 26;  // where the values begin
inline constexpr std::size_t kValueSize = 4;
inline constexpr std::size_t kPackedWordSize = 2;

inline constexpr int kQualifierBits = 3;
inline constexpr unsigned kQualifierMask = (1u << kQualifierBits) - 1;
inline constexpr int kQualifiersPerWord = 5;
inline constexpr int kMaxPackedWords = (kMaxColumns + kQualifiersPerWord - 1) / kQualifiersPerWord;
inline constexpr std::array<char, 8> qualifier_table = {' ', 'B', 'L', 'N', 'G', 'T', 'H', '*'};

// The code of a qualifier character (its place in qualifier_table), or nothing.
constexpr std::optional<int> qualifier_code(char qualifier) {
  for (std::size_t code = 0; code < qualifier_table.size(); ++code) {
    if (qualifier_table[code] == qualifier) return static_cast<int>(code);
  }
  return std::nullopt;
}
constexpr bool is_qualifier(char c) { return qualifier_code(c).has_value(); }
// The qualifier a text of one character names, the blank included; nothing
// for any other text ("BX" is no qualifier, not B).
constexpr std::optional<char> qualifier_named(std::string_view text) {
  if (text.size() != 1 || !is_qualifier(text[0])) return std::nullopt;
  return text[0];
}
// The same without the blank: a qualifier that marks a value.
constexpr std::optional<char> marking_qualifier_named(std::string_view text) {
  const std::optional<char> q = qualifier_named(text);
  return q && *q != qualifier_table[0] ? q : std::nullopt;
}

inline constexpr std::size_t kMaxRowRecordSize =
    kRowFixedSize + kValueSize * kMaxColumns + kPackedWordSize * kMaxPackedWords;

constexpr int packed_word_count(int columns) { return (columns + kQualifiersPerWord - 1) / kQualifiersPerWord; }

constexpr std::size_t header_record_size(int columns) {
  return kHeaderFixedSize + kLabelSize * static_cast<std::size_t>(columns);
}

constexpr std::size_t row_record_size(int columns) {
  return kRowFixedSize + kValueSize * static_cast<std::size_t>(columns) +
         kPackedWordSize * static_cast<std::size_t>(packed_word_count(columns));
}

static_assert(row_record_size(60) == 290);

// Outcome of reading a block, some bytes or a row: 0, the end of the data
// set, or a damage code. The codes are the ones a report shows.
enum class ReadStatus : std::int16_t {
  ok = 0,
  end_of_data = -1,
  record_too_short = 1252,
  bad_lead_byte = 1262,
};

constexpr int damage_code(ReadStatus status) { return static_cast<int>(status); }

}  // namespace dataset
