#pragma once
// One data set's fields as cmndata moves them between the binary format and
// text: the header, then the rows one at a time. Texts are the raw bytes of
// the file; decoding to UTF-8 happens only at the CSV's edge.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cmndata {

inline constexpr int kMaxColumns = 60;
inline constexpr int kMaxRows = 32767;
inline constexpr std::size_t kLabelBytes = 8;
inline constexpr std::size_t kIdentifierBytes = 16;
inline constexpr std::size_t kHeaderUnusedBytes = 8;
// The qualifier characters in code order, code 0 (blank) first.
inline constexpr std::array<char, 8> kQualifierCharacters = {' ', 'B', 'L', 'N', 'G', 'T', 'H', '*'};

using Label = std::array<char, kLabelBytes>;
using Identifier = std::array<char, kIdentifierBytes>;

struct TableHeader {
  std::array<unsigned char, kHeaderUnusedBytes> unused{};
  std::int16_t rows = 0;  // as announced; a CSV import sets it to the rows it wrote
  int columns = 0;        // 0..60
  std::vector<Label> labels;
  std::string extra;      // bytes stored beyond the fields of the header record
};

struct TableRow {
  std::int16_t leading = 0;
  Identifier identifier{};
  std::int32_t integer_1 = 0;
  std::int32_t integer_2 = 0;
  std::array<float, kMaxColumns> values{};
  std::array<char, kMaxColumns> qualifiers{};  // characters of kQualifierCharacters
  // The packed qualifier words as stored, when they hold bits the codes do
  // not account for (bit 15, the bits above a short last word's codes);
  // empty when the words are exactly the packing of `qualifiers`.
  std::vector<std::uint16_t> raw_qualifier_words;
  std::string extra;  // bytes stored beyond the fields of the row record
};

// Where rows go: a data-set file, a test's memory.
class TableSink {
 public:
  virtual ~TableSink() = default;
  virtual void header(const TableHeader& header) = 0;
  virtual void row(const TableRow& row) = 0;
  // After the last row; `rows` is how many row() calls there were, for a
  // sink that wrote the header before the count was known.
  virtual void finish(std::int16_t rows) = 0;
};

}  // namespace cmndata
