/*
 * Checks the committed sample data set against its generator and through the reader. One test
 * compares file bytes; the other reads the header, the rows and the end of the data in that order,
 * each read going on where the last stopped.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "dataset/dataset_reader.h"
#include "testkit/run_program.h"
#include "testkit/temp_dir.h"

namespace {

TEST(SampleDataSetTest, GeneratorWritesTheCommittedFile) {
  testkit::TempDir dir;
  testkit::RunResult run = testkit::run_program(MAKE_SAMPLE_PATH, {dir.file("CORE.SET").string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // Compared inside EXPECT_TRUE, so a mismatch doesn't print two binary files.
  EXPECT_TRUE(testkit::read_file(dir.file("CORE.SET")) == testkit::read_file(SAMPLE_DATA_SET))
      << "samples/CORE.SET differs from what make_sample writes";
}

TEST(SampleDataSetTest, SixtyRowsTenCentimetresApart) {
  dataset::RecordFile file;
  file.open_record_file(SAMPLE_DATA_SET);
  dataset::Header header = dataset::read_header(file);
  ASSERT_EQ(header.row_count, 60);
  ASSERT_EQ(header.column_count, 12);
  int qualified = 0;
  for (int r = 0; r < 60; ++r) {
    dataset::Row row;
    ASSERT_EQ(dataset::read_row(file, 12, row), dataset::ReadStatus::ok);
    std::string identifier(row.identifier.begin(), row.identifier.end());
    char position[5];
    std::snprintf(position, sizeof position, "%04d", r * 10);
    EXPECT_EQ(identifier.substr(4, 4), position) << identifier;
    for (int c = 0; c < 12; ++c) {
      float v = row.values[static_cast<std::size_t>(c)];
      // Zero, infinity, NaN and subnormal values all fail here, so no sample value may be exactly
      // 0.
      EXPECT_TRUE(std::isnormal(v)) << identifier << " column " << c + 1;
      EXPECT_LT(std::fabs(v), 1.0e4f);
      qualified += row.qualifiers[static_cast<std::size_t>(c)] != ' ';
    }
  }
  EXPECT_GT(qualified, 0);
  dataset::Row after;
  EXPECT_EQ(dataset::read_row(file, 12, after), dataset::ReadStatus::end_of_data);
}

}  // namespace
