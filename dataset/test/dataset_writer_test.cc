/*
 * Checks the cutting of records into blocks, the round trip of whole files, and the errors raised
 * for input or devices that cannot be used. The block test works on the raw bytes that
 * append_record makes, while the round trip goes through a real file, from DataSetFileWriter to
 * DataSetReader. There sample_row is called once to write a row and again to compare it, so its
 * result must depend on its arguments alone. The last test feeds hand-built data sets to the
 * reader and checks where it says the damage lies.
 */
#include "dataset/dataset_writer.h"

#include <gtest/gtest.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "dataset/dataset_error.h"
#include "dataset/dataset_reader.h"
#include "testkit/dataset_writer.h"
#include "testkit/temp_dir.h"

namespace dataset {
namespace {

struct Block {
  unsigned lead;
  std::size_t size;
};

// The blocks of one record as written, checked for their frame: each trail
// byte equals its lead and the data bytes are the record's, in order.
std::vector<Block> blocks_of(const std::string& written, const std::string& data) {
  std::vector<Block> blocks;
  std::size_t at = 0;
  std::string joined;
  while (at < written.size()) {
    const auto lead = static_cast<std::uint8_t>(written[at]);
    // Lead 0x81 stands for 128 data bytes with more of the record to come. Other leads are the
    // size itself and close the record, so 0x80 also means 128 bytes, but as the last block.
    const std::size_t size = lead == kLeadFullBlock ? kBlockDataSize : lead;
    EXPECT_LE(at + size + 2, written.size());
    joined += written.substr(at + 1, size);
    EXPECT_EQ(static_cast<std::uint8_t>(written[at + 1 + size]), lead);
    blocks.push_back({lead, size});
    at += size + 2;
  }
  EXPECT_EQ(joined, data);
  return blocks;
}

TEST(DataSetWriterTest, RecordsAreCutIntoFullBlocksAndOneLast) {
  struct Case {
    std::size_t size;
    std::vector<Block> blocks;
  };
  // The sizes sit around the block limit. 128 bytes fit one closing block, 129 need a full block
  // and one byte more, and 256 end in lead 0x80 rather than in an extra empty block. 290 leaves
  // 290 - 2 * 128 = 34, which is 0x22.
  const std::vector<Case> cases = {
      {0, {{0x00, 0}}},
      {1, {{0x01, 1}}},
      {127, {{0x7F, 127}}},
      {128, {{0x80, 128}}},
      {129, {{0x81, 128}, {0x01, 1}}},
      {256, {{0x81, 128}, {0x80, 128}}},
      {257, {{0x81, 128}, {0x81, 128}, {0x01, 1}}},
      {290, {{0x81, 128}, {0x81, 128}, {0x22, 34}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    std::string data;
    // The bytes run 3, 10, 17 and so on, and repeat only after 256. Neighbouring full blocks
    // therefore differ, and two of them swapped would show in the joined data.
    for (std::size_t i = 0; i < c.size; ++i) data += static_cast<char>(i * 7 + 3);
    std::string written;
    append_record(written, data);
    const std::vector<Block> blocks = blocks_of(written, data);
    // Must stop the test on a mismatch, because the loop below indexes both vectors by the same b.
    ASSERT_EQ(blocks.size(), c.blocks.size());
    for (std::size_t b = 0; b < blocks.size(); ++b) {
      EXPECT_EQ(blocks[b].lead, c.blocks[b].lead);
      EXPECT_EQ(blocks[b].size, c.blocks[b].size);
    }
  }
}

Row sample_row(int r, int columns) {
  const std::uint32_t patterns[] = {0x00000001, 0x80000000, 0x7F7FFFFF, 0xFF800000, 0x7FC00001, 0xFFA00000, 0x3DCCCCCD};
  Row row;
  row.leading_integer = static_cast<std::int16_t>(-r);
  const std::string identifier = "BH" + std::to_string(1000 + r) + "\x01\xFF\x1A ROW  ";
  // Copies a fixed number of bytes with no terminator, so the text must be at least
  // kIdentifierSize long. For rows 1 to 300 it has 15 characters.
  std::memcpy(row.identifier.data(), identifier.data(), kIdentifierSize);
  row.first_integer = r * 100003;
  // Starts from the lowest 32-bit integer, written as a subtraction because 2147483648 does not
  // fit an int. Row 1 gets -2147483647; a negative r would overflow.
  row.second_integer = -2147483647 - 1 + r;
  for (int c = 0; c < columns; ++c) {
    const auto i = static_cast<std::size_t>(c);
    // Row and column both shift the choice: row 1, column 0 takes pattern 1 and qualifier 3. As 7
    // and 8 share no factor, 56 successive rows of a column meet every pairing of the two.
    row.values[i] = std::bit_cast<float>(patterns[(i + static_cast<std::size_t>(r)) % 7]);
    row.qualifiers[i] = qualifier_table[(i + static_cast<std::size_t>(r) * 3) % 8];
  }
  return row;
}

TEST(DataSetWriterTest, AFileWrittenReadsBackFieldForField) {
  testkit::TempDir dir;
  // 60 is the largest column count in use here; 61 is refused in the next test.
  for (int columns : {0, 1, 5, 6, 23, 60}) {
    SCOPED_TRACE(columns);
    constexpr int kRows = 300;
    Header header;
    header.unused = {0xDE, 0xAD, 0x00, 0x01, 0x80, 0xFF, 0x20, 0x4B};
    header.row_count = 0;  // set when the rows are counted
    header.column_count = static_cast<std::int16_t>(columns);
    for (int c = 0; c < columns; ++c) {
      const std::string label = "C" + std::to_string(c) + (c % 2 ? "\x8E\x99 " : "       ");
      std::memcpy(header.labels[static_cast<std::size_t>(c)].data(), label.data(), kLabelSize);
    }
    const std::string path = dir.file("out.set").string();
    DataSetFileWriter writer(path);
    writer.write_header(header);
    for (int r = 1; r <= kRows; ++r) writer.write_row(sample_row(r, columns));
    // The header went out with a row count of 0, and the reader must report 300, so the count
    // given here has to reach the header. The writer is still alive when the file is read below,
    // so finish must also have put out every byte.
    writer.finish(static_cast<std::int16_t>(writer.rows_written()));

    const std::string bytes = testkit::read_file(dir.file("out.set"));
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(static_cast<std::uint8_t>(bytes.front()), kFileMark);
    EXPECT_EQ(static_cast<std::uint8_t>(bytes.back()), kLeadFinalMark);

    DataSetReader reader(path);
    EXPECT_EQ(reader.header().unused, header.unused);
    EXPECT_EQ(reader.header().row_count, kRows);
    ASSERT_EQ(reader.header().column_count, columns);
    EXPECT_EQ(reader.header().bytes_passed_over, 0u);
    for (int c = 0; c < columns; ++c)
      EXPECT_EQ(reader.header().labels[static_cast<std::size_t>(c)], header.labels[static_cast<std::size_t>(c)]);
    Row row;
    for (int r = 1; r <= kRows; ++r) {
      ASSERT_TRUE(reader.next_row(row)) << r;
      const Row expected = sample_row(r, columns);
      EXPECT_EQ(row.leading_integer, expected.leading_integer);
      EXPECT_EQ(row.identifier, expected.identifier);
      EXPECT_EQ(row.first_integer, expected.first_integer);
      EXPECT_EQ(row.second_integer, expected.second_integer);
      EXPECT_EQ(row.bytes_passed_over, 0u);
      for (int c = 0; c < columns; ++c) {
        const auto i = static_cast<std::size_t>(c);
        // Compared as bits because some patterns are NaN, which is unequal even to itself, and
        // because negative zero would pass for zero.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(row.values[i]), std::bit_cast<std::uint32_t>(expected.values[i]));
        EXPECT_EQ(row.qualifiers[i], expected.qualifiers[i]);
      }
    }
    EXPECT_FALSE(reader.next_row(row));
    EXPECT_FALSE(reader.damaged());
    EXPECT_EQ(reader.rows_read(), kRows);
    // The final mark follows the last record directly.
    EXPECT_EQ(reader.file().offset(), bytes.size() - 1);
  }
}

TEST(DataSetWriterTest, RefusesWhatTheFormatCannotHold) {
  Row row = sample_row(1, 3);
  // Only the last of the three qualifiers is bad, so a check that stops early would miss it.
  row.qualifiers[2] = 'Q';
  std::uint16_t words[1];
  EXPECT_THROW(pack_qualifiers(row.qualifiers.data(), 3, words), std::invalid_argument);
  Header header;
  header.column_count = 61;
  std::string out;
  EXPECT_THROW(append_header_content(out, header), std::invalid_argument);
  EXPECT_THROW(DataSetFileWriter("/nonexistent-folder/x.set"), DataSetError);
}

TEST(DataSetWriterTest, AFullDeviceIsAWriteRefusal) {
  DataSetFileWriter writer("/dev/full");
  Header header;
  header.column_count = 1;
  // Stands outside the try block, so it must not throw: the header has to be held back until
  // finish, where the device answers ENOSPC. Offset 0 then says that nothing was written.
  writer.write_header(header);
  try {
    writer.finish();
    ADD_FAILURE() << "written to a full device";
  } catch (const DataSetError& e) {
    EXPECT_EQ(e.fault(), Fault::write_refused);
    EXPECT_EQ(e.error_number(), ENOSPC);
    EXPECT_EQ(e.offset(), 0u);
  }
}

TEST(WholeDataSetReaderTest, DamageNamesTheRowAndTheByte) {
  using testkit::DataSetWriter;
  using testkit::header_record;
  using testkit::RowRecord;
  const std::string header = header_record(3, 1, {"DEPTH"});
  const std::string row = RowRecord("R").value(2.5f).bytes();  // 32 bytes: one block of 34
  // One file mark, then the header record with its lead and trail byte. The sum holds only while
  // the header fits in a single block.
  const std::size_t rows_start = 1 + header.size() + 2;
  using Damage = DataSetReader::Damage;
  struct Case {
    const char* name;
    std::string data_set;
    int rows_read;
    Damage damage;
  };
  // A missing row is reported just past the final mark: two rows take 68 bytes, and the mark makes
  // it 69. A bad lead byte is reported at its own position, 34 bytes in. A short record is
  // reported past its block, which is 31 data bytes plus lead and trail, so 33. The intact set has
  // no final mark and still counts as undamaged.
  const std::vector<Case> cases = {
      {"all three", DataSetWriter().record(header).record(row).record(row).record(row).str(), 3, {}},
      {"the data set ends after row 2",
       DataSetWriter().record(header).record(row).record(row).final_mark().str(),
       2,
       {3, rows_start + 2 * 34 + 1, ReadStatus::end_of_data}},
      {"a bad lead byte where row 2 begins",
       DataSetWriter().record(header).record(row).block(0x9A, "").str(),
       1,
       {2, rows_start + 34, ReadStatus::bad_lead_byte}},
      {"row 1 too short",
       DataSetWriter().record(header).record(row.substr(0, 31)).str(),
       0,
       {1, rows_start + 33, ReadStatus::record_too_short}},
  };
  testkit::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DataSetReader reader(dir.write("set", c.data_set).string());
    Row read;
    int rows = 0;
    while (reader.next_row(read)) {
      ++rows;
      EXPECT_EQ(read.values[0], 2.5f);
    }
    EXPECT_EQ(rows, c.rows_read);
    EXPECT_EQ(reader.rows_read(), c.rows_read);
    EXPECT_EQ(reader.damaged(), c.damage.status != ReadStatus::ok);
    EXPECT_EQ(reader.damage().row, c.damage.row);
    EXPECT_EQ(reader.damage().offset, c.damage.offset);
    EXPECT_EQ(reader.damage().status, c.damage.status);
  }
}

}  // namespace
}  // namespace dataset
