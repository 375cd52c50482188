/*
 * Checks how a header, rows and packed qualifier words are read back. The header and row tests
 * build a data set's bytes in memory, store them in a temporary file and read them through a fresh
 * RecordFile, the header first, because reading it leaves the file where the first row begins. The
 * qualifier words are unpacked straight from memory. Where a rule has several outcomes, a test
 * walks a table of named cases.
 */
#include "dataset/dataset_reader.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "dataset/dataset_error.h"
#include "testkit/dataset_writer.h"
#include "testkit/temp_dir.h"

namespace dataset {
namespace {

using testkit::DataSetWriter;
using testkit::header_record;
using testkit::RowRecord;

// Keeps all eight characters, padding blanks and zero bytes included, so a comparison sees the
// label exactly as stored.
std::string label_text(const Label& label) { return std::string(label.begin(), label.end()); }

class DataSetReaderTest : public ::testing::Test {
 protected:
  // Each call destroys the RecordFile of the call before, so a reference returned earlier must not
  // be used after it. A RecordFile can be neither copied nor moved, hence a new one on the heap
  // for each data set.
  RecordFile& open(const std::string& bytes) {
    file_ = std::make_unique<RecordFile>();
    file_->open_record_file(dir_.write("set", bytes).string());
    return *file_;
  }

  testkit::TempDir dir_;
  // Declared after dir_, so it is destroyed before the folder object that its file came from.
  std::unique_ptr<RecordFile> file_;
};

TEST_F(DataSetReaderTest, HeaderGivesCountsAndLabels) {
  std::vector<std::string> twenty;
  // LABEL100 to LABEL119 have exactly eight characters, so they come back without padding and can
  // serve as the expected labels too. In their 172-byte header the label at index 14 starts at
  // byte 124, so the block boundary at 128 cuts it in half.
  for (int c = 0; c < 20; ++c) twenty.push_back("LABEL" + std::to_string(100 + c));
  struct Case {
    const char* name;
    std::string data_set;
    int rows, columns;
    std::vector<std::string> labels;
  };
  // The row count is read back as stored, even a negative one. The label of control bytes is built
  // with an explicit length of 8, because it holds a zero byte that would otherwise end the string
  // early.
  const std::vector<Case> cases = {
      {"two labels",
       DataSetWriter().record(header_record(7, 2, {"DEPTH", "WATER %"})).str(),
       7,
       2,
       {"DEPTH   ", "WATER % "}},
      {"extra header bytes are skipped",
       DataSetWriter().record(header_record(1, 1, {"A"}, "junk")).record(RowRecord("R").value(1).bytes()).str(),
       1,
       1,
       {"A       "}},
      {"172 bytes over two blocks", DataSetWriter().record(header_record(-3, 20, twenty)).str(), -3, 20, twenty},
      {"no columns", DataSetWriter().record(header_record(0, 0, {})).str(), 0, 0, {}},
      {"control bytes in a label stay",
       DataSetWriter().record(header_record(1, 1, {std::string("\x01\x1A\xFF\0 x,\"", 8)})).str(),
       1,
       1,
       {std::string("\x01\x1A\xFF\0 x,\"", 8)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Header h = read_header(open(c.data_set));
    EXPECT_EQ(h.row_count, c.rows);
    // A failed ASSERT leaves the whole test, so the cases after it are not run.
    ASSERT_EQ(h.column_count, c.columns);
    for (int i = 0; i < c.columns; ++i)
      EXPECT_EQ(label_text(h.labels[static_cast<std::size_t>(i)]), c.labels[static_cast<std::size_t>(i)]);
  }
  // The first row after a header with extra bytes is read from the next record.
  Row row;
  // The four bytes of "junk" must have been passed over by read_header; otherwise the row would
  // not start at its own lead byte.
  read_header(open(cases[1].data_set));
  ASSERT_EQ(read_row(*file_, 1, row), ReadStatus::ok);
  EXPECT_EQ(row.values[0], 1.0f);
}

TEST_F(DataSetReaderTest, HeaderFailuresNameTheFaultAndTheByte) {
  std::string header60 = header_record(1, 60, std::vector<std::string>(60, "L"));
  // A block of lead 81 holding the header's first 128 bytes, then a damaged
  // lead byte with more than a block's worth of bytes after it.
  const std::string damaged_second_block =
      DataSetWriter().block(0x81, header60.substr(0, 128)).block(0x83, std::string(200, 'x')).str();
  struct Case {
    const char* name;
    std::string data_set;
    Fault fault;
    std::uint64_t offset;
    // Expected from the error's column_count(): 0 unless the count itself is out of range.
    int column_count;
  };
  // Offsets count from the file mark at 0. A full block takes 1 + 128 + 1 bytes, so the next lead
  // byte lies at 131, and a bad one there is reported as 132, the byte after it. A column count
  // out of range is reported at 12, where the count itself lies: file mark, lead byte, then ten
  // bytes of the record.
  const std::vector<Case> cases = {
      {"file mark and final mark only", DataSetWriter().final_mark().str(), Fault::end_inside_header, 2, 0},
      {"file mark only", DataSetWriter().str(), Fault::end_inside_header, 1, 0},
      {"header cut inside its block", DataSetWriter().record(header60).cut(100), Fault::end_inside_header, 100, 0},
      {"header ends with a lead 81 block and the file", DataSetWriter().block(0x81, header60.substr(0, 128)).str(),
       Fault::end_inside_header, 131, 0},
      {"header shorter than its labels", DataSetWriter().record(header_record(1, 3, {"A", "B"})).str(),
       Fault::record_too_short, 1 + 1 + 28 + 1, 0},
      {"lead byte 83 at the header", DataSetWriter().block(0x83, "").str(), Fault::bad_lead_byte, 2, 0},
      {"lead byte 90 inside the header", DataSetWriter().block(0x81, header60.substr(0, 128)).block(0x90, "").str(),
       Fault::bad_lead_byte, 132, 0},
      {"lead byte 83 with a block's worth after it", damaged_second_block, Fault::bad_lead_byte, 132, 0},
      {"61 columns", DataSetWriter().record(header_record(1, 61, std::vector<std::string>(61, "L"))).str(),
       Fault::column_count_out_of_range, 12, 61},
      {"negative column count", DataSetWriter().record(header_record(1, -1, {})).str(),
       Fault::column_count_out_of_range, 12, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordFile& file = open(c.data_set);
    try {
      read_header(file);
      // Without this, a header wrongly accepted would let the case pass in silence.
      ADD_FAILURE() << "header accepted";
    } catch (const DataSetError& e) {
      EXPECT_EQ(e.fault(), c.fault);
      EXPECT_EQ(e.offset(), c.offset);
      EXPECT_EQ(e.column_count(), c.column_count);
    }
  }
}

TEST_F(DataSetReaderTest, RowFieldsAndValueBits) {
  // C = 23 makes a row record of exactly 128 bytes: one block of lead 80.
  RowRecord wide("BH010120SEC02 B ", 123456789, -42);
  wide.leading_integer(-7);
  std::vector<std::uint32_t> bits;
  // As floats these are 1.5, negative zero, infinity, a quiet NaN, a signalling NaN and the
  // smallest subnormal: values whose bits a conversion or an arithmetic step could change. Adding
  // c / 6 makes all 23 patterns differ, so a value read into the wrong column shows.
  const std::uint32_t patterns[] = {0x3FC00000, 0x80000000, 0x7F800000, 0xFFC00000, 0x7FA00001, 0x00000001};
  for (int c = 0; c < 23; ++c) bits.push_back(patterns[c % 6] + static_cast<std::uint32_t>(c / 6));
  for (std::uint32_t b : bits) wide.value_bits(b, '*');
  ASSERT_EQ(wide.bytes().size(), 128u);
  std::string set = DataSetWriter()
                        .record(header_record(3, 23, std::vector<std::string>(23, "L")))
                        .record(wide.bytes())
                        .record(wide.bytes())
                        .str();
  RecordFile& file = open(set);
  read_header(file);
  // The same row is stored twice: the second read succeeds only if the first one stopped exactly
  // at the end of its block.
  for (int r = 0; r < 2; ++r) {
    Row row;
    ASSERT_EQ(read_row(file, 23, row), ReadStatus::ok);
    EXPECT_EQ(row.leading_integer, -7);
    EXPECT_EQ(std::string(row.identifier.begin(), row.identifier.end()), "BH010120SEC02 B ");
    EXPECT_EQ(row.first_integer, 123456789);
    EXPECT_EQ(row.second_integer, -42);
    for (int c = 0; c < 23; ++c) {
      // Compared as bits, because a NaN is not equal even to itself and negative zero equals zero.
      EXPECT_EQ(std::bit_cast<std::uint32_t>(row.values[static_cast<std::size_t>(c)]),
                bits[static_cast<std::size_t>(c)]);
      EXPECT_EQ(row.qualifiers[static_cast<std::size_t>(c)], '*');
    }
  }
  Row row;
  // The header announces three rows but two are stored, and no final mark follows them. read_row
  // goes by the bytes alone: the file's end where a lead byte is due ends the data set.
  EXPECT_EQ(read_row(file, 23, row), ReadStatus::end_of_data);
}

TEST_F(DataSetReaderTest, ValueCutByTheBlockBoundaryIsAssembled) {
  // 30 columns: 158 bytes, a block of 128 and one of 30. Value 25 starts at
  // offset 126, so its first two bytes are in one block and the rest in the next.
  RowRecord r("BH010000");
  // Eighths are exact in a float, so the values can be compared with plain equality below.
  for (int c = 0; c < 30; ++c) r.value(1000.0f + static_cast<float>(c) / 8, 'L');
  std::string set =
      DataSetWriter().record(header_record(1, 30, std::vector<std::string>(30, "L"))).record(r.bytes()).str();
  RecordFile& file = open(set);
  read_header(file);
  Row row;
  // The first block is read in place from the file buffer, while the second, with only 32 bytes
  // left in the file, is copied to the block buffer; value 25 is put together from both.
  ASSERT_EQ(read_row(file, 30, row), ReadStatus::ok);
  for (int c = 0; c < 30; ++c) EXPECT_EQ(row.values[static_cast<std::size_t>(c)], 1000.0f + static_cast<float>(c) / 8);
}

TEST_F(DataSetReaderTest, RowStatusForEachOutcome) {
  auto header = [](int columns) {
    return header_record(9, static_cast<std::int16_t>(columns),
                         std::vector<std::string>(static_cast<std::size_t>(columns), "L"));
  };
  // A complete row of five columns has 26 + 20 + 2 = 48 bytes. The cases that lengthen or cut it
  // work on a copy, RowRecord(five), so the shared row stays whole.
  RowRecord five("R5");
  for (int c = 0; c < 5; ++c) five.value(1, 'G');
  struct Case {
    const char* name;
    int columns;
    std::string data_set;
    std::vector<ReadStatus> statuses;  // of successive read_row calls
  };
  // A record that closes too early is record_too_short, but a final mark or the file's end inside
  // a row is end_of_data. Forty columns need 202 bytes, so the final mark after the first 128
  // falls inside the row. The cut case keeps the file mark, the 54-byte header block, one 50-byte
  // row block and 40 bytes of the next.
  const std::vector<Case> cases = {
      {"no columns: 26 bytes make a row",
       0,
       DataSetWriter().record(header(0)).record(RowRecord("R").bytes()).str(),
       {ReadStatus::ok, ReadStatus::end_of_data}},
      {"extra row bytes are skipped",
       5,
       DataSetWriter().record(header(5)).record(RowRecord(five).extra("xyz").bytes()).record(five.bytes()).str(),
       {ReadStatus::ok, ReadStatus::ok, ReadStatus::end_of_data}},
      {"a row one byte short",
       5,
       DataSetWriter().record(header(5)).record(RowRecord(five).cut_to(26 + 20 + 1).bytes()).str(),
       {ReadStatus::record_too_short}},
      {"a row missing its packed word",
       5,
       DataSetWriter().record(header(5)).record(RowRecord(five).cut_to(46).bytes()).str(),
       {ReadStatus::record_too_short}},
      {"final mark inside a row",
       40,
       DataSetWriter().record(header(40)).block(0x81, std::string(128, 'v')).final_mark().str(),
       {ReadStatus::end_of_data}},
      {"file cut inside a row's block",
       5,
       DataSetWriter().record(header(5)).record(five.bytes()).record(five.bytes()).cut(1 + 54 + 50 + 40),
       {ReadStatus::ok, ReadStatus::end_of_data}},
      {"bad lead byte where a row begins",
       5,
       DataSetWriter().record(header(5)).record(five.bytes()).block(0xC0, "").str(),
       {ReadStatus::ok, ReadStatus::bad_lead_byte}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordFile& file = open(c.data_set);
    read_header(file);
    // The calls go on from where the last one left the file, so each expected status also depends
    // on the reads before it.
    for (ReadStatus expected : c.statuses) {
      Row row;
      ASSERT_EQ(read_row(file, c.columns, row), expected);
    }
  }
}

TEST(UnpackQualifiersTest, CodesComeFromTheirBitsInColumnOrder) {
  struct Case {
    const char* name;
    std::vector<std::uint16_t> words;
    int columns;
    std::string qualifiers;
  };
  // Most words are written in octal, where each digit is one code: 012345 gives BLNGT, and 5349 is
  // the same number in decimal. In 01234 the leading digit of the five is 0, so the first column
  // is blank. A short word keeps its codes in the low bits: 62 is 076, giving * and H.
  const std::vector<Case> cases = {
      {"seven columns, second word short", {5349, 62}, 7, "BLNGT*H"},
      {"five columns fill one word", {01234}, 5, " BLNG"},
      {"six columns: second word holds one code in bits 2-0", {076543, 5}, 6, "*HTGNT"},
      {"bit 15 and bits above a short word's codes are ignored", {0x8000 | 012345, 0xFFF8 | 3}, 6, "BLNGTN"},
      {"a short word of two codes", {0, 0x8000 | 077}, 7, "     **"},
      {"sixty columns", std::vector<std::uint16_t>(12, 076543), 60,
       [] {
         std::string s;
         for (int k = 0; k < 12; ++k) s += "*HTGN";
         return s;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The question mark is not in the qualifier table, so a column left unwritten shows in the
    // comparison.
    std::string out(static_cast<std::size_t>(c.columns), '?');
    unpack_qualifiers(c.words.data(), c.columns, out.data());
    EXPECT_EQ(out, c.qualifiers);
  }
}

}  // namespace
}  // namespace dataset
