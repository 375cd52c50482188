/*
 * Checks how a data file becomes the tables the plot is drawn from. Small files are built as
 * strings, written to a temporary directory and read through the loading steps: ranges reset,
 * header, labels, rows. The order matters, since the counts in the header decide how many label
 * lines and rows are read, and each step reads on from where the one before left the file. The
 * cases cover odd but accepted files, where one misplaced character shifts what is read next, and
 * files that stop with a message and a place.
 */
#include "plotter/loader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "plotter/stop.h"
#include "testkit/communications_file.h"
#include "testkit/temp_dir.h"

namespace cmnplot {
namespace {

using testkit::communications_file;
using Row = testkit::CommunicationsRow;

// The filled tables, with the row numbers that load_rows reported, in the order of the calls.
struct Loaded {
  std::unique_ptr<LoadedData> data = std::make_unique<LoadedData>();
  std::vector<int> progress;
};

// Loads as the run does: ranges reset, then header, labels and rows.
Loaded load(const std::string& bytes) {
  // Declared before the file, so it is destroyed after the file.
  testkit::TempDir dir;
  TextFile file = TextFile::open(dir.write("DATA.CMN", bytes).string());
  Loaded loaded;
  reset_column_ranges(*loaded.data);
  load_header(file, *loaded.data);
  load_labels(file, *loaded.data);
  load_rows(file, *loaded.data, [&](int r) { loaded.progress.push_back(r); });
  return loaded;
}

// Column 3 stays at or above 1.0E+20 and column 4 falls to -3.0E+20, so the ranges are tried at
// the size of their own starting values. The last string of a row holds one qualifier character
// for each column.
const std::vector<Row> kFiveColumnRows = {
    {testkit::identifier_at("CORE", 0), {"3.4E+00", "-7.0E+00", "1.0E+20", "2.5E-01", "1.2E+03"}, "LB*HG"},
    {testkit::identifier_at("CORE", 10), {"1.2E+00", "-7.0E+00", "2.0E+20", "-1.0E+20", "9.9E+02"}, " NTLB"},
    {testkit::identifier_at("CORE", 20), {"5.0E+00", "-6.5E+00", "1.0E+20", "-3.0E+20", "1.2E+03"}, "     "},
};

// Five columns take two label lines of four labels each, so entries 1 to 8 are filled, the three
// without a column by 8 blanks. Entry 9 belongs to neither line and stays empty.
TEST(Loader, FiveColumnsLoadEveryTable) {
  const Loaded loaded = load(communications_file({"DEPTH", "CA", "BIG", "SMALL", "LAST"}, kFiveColumnRows));
  const LoadedData& d = *loaded.data;
  EXPECT_EQ(d.row_count, 3);
  EXPECT_EQ(d.column_count, 5);
  EXPECT_EQ(d.label_line_count, 2);
  const std::vector<std::string> labels = {"DEPTH   ", "CA      ", "BIG     ", "SMALL   ",
                                           "LAST    ", "        ", "        ", "        "};
  for (int k = 1; k <= 8; ++k) EXPECT_EQ(d.column_labels[k], labels[k - 1]) << k;
  EXPECT_EQ(d.column_labels[9], "");
  EXPECT_EQ(d.row_text[1], "CORE0000");
  EXPECT_EQ(d.row_text[3], "CORE0020");
  EXPECT_EQ(d.value_matrix[1][1], 3.4f);
  EXPECT_EQ(d.value_matrix[2][4], -1.0E20f);
  EXPECT_EQ(d.value_matrix[3][5], 1200.0f);
  EXPECT_EQ(loaded.progress, (std::vector<int>{1, 2, 3}));

  // Column 3 never goes below the starting minimum, column 4 never above the
  // starting maximum.
  const std::vector<float> mins = {1.2f, -7.0f, kRangeStart, -3.0E20f, 990.0f};
  const std::vector<float> maxs = {5.0f, -6.5f, 2.0E20f, 0.25f, 1200.0f};
  // The smallest value of column 3 is 1.0E+20, which in single precision is the starting minimum
  // itself, so that minimum ends where it began. Column 5 holds 1200, 990 and 1200 and ends with
  // 990 and 1200.
  for (int c = 1; c <= 5; ++c) {
    EXPECT_EQ(d.column_min[c], mins[c - 1]) << c;
    EXPECT_EQ(d.column_max[c], maxs[c - 1]) << c;
  }
  // Columns without data keep a minimum above their maximum.
  for (int c = 6; c <= kMaxColumns; ++c) {
    EXPECT_EQ(d.column_min[c], kRangeStart);
    EXPECT_EQ(d.column_max[c], -kRangeStart);
  }
  EXPECT_EQ(kRangeStart, 100000002004087734272.0f);
}

// The three lists may be shorter than the tables they describe: only the entries given are
// compared.
struct EdgeCase {
  const char* name;
  std::string bytes;
  int rows, columns, label_lines;
  std::vector<std::string> labels;     // from entry 1 on
  std::vector<std::string> row_texts;  // from row 1 on
  std::vector<float> first_row_values;
};

TEST(Loader, EdgeCasesOfTheLayout) {
  const std::string two_rows =
      communications_file({"A", "B"}, {{testkit::identifier_at("CORE", 5), {"1.0E+00", "2.0E+00"}, "LL"},
                                       {testkit::identifier_at("CORE", 6), {"3.0E+00", "4.0E+00"}, ""}});
  // Two characters less: the final CR LF.
  std::string no_final_end = two_rows.substr(0, two_rows.size() - 2);
  // The last value field, its qualifier and the trailing blank, cut after the digits.
  std::string ends_in_value = two_rows.substr(0, two_rows.size() - 4);

  const std::vector<EdgeCase> cases = {
      {"CR LF throughout",
       two_rows,
       2,
       2,
       1,
       {"A       ", "B       ", "        ", "        "},
       {"CORE0005", "CORE0006"},
       {1.0f, 2.0f}},
      {"no final line end", no_final_end, 2, 2, 1, {"A       ", "B       "}, {"CORE0005", "CORE0006"}, {1.0f, 2.0f}},
      {"ends right after the last value", ends_in_value, 2, 2, 1, {"A       "}, {"CORE0005", "CORE0006"}, {1.0f, 2.0f}},
      {"end-of-file mark after the last line",
       two_rows + "\x1A",
       2,
       2,
       1,
       {"A       "},
       {"CORE0005", "CORE0006"},
       {1.0f, 2.0f}},
      {"mark right after the last value",
       ends_in_value + "\x1A"
                       "GARBAGE\r\n",
       2,
       2,
       1,
       {"A       "},
       {"CORE0005", "CORE0006"},
       {1.0f, 2.0f}},
      {"0 rows", "    0   2\r\n A        B       \r\n", 0, 2, 1, {"A       ", "B       "}, {}, {}},
      // The single-blank label line is taken as the first row line.
      {"0 columns, rows read out of step",
       "    2   0\r\n \r\n    1 CORE0005 SECTION1      10      -1\r\n \r\n",
       2,
       0,
       0,
       {""},
       {"", "CORE0005"},
       {}},
      {"short row lines",
       "    2   1\r\n LAB     \r\n    1 CORE\r\n  1.0E+00 \r\n    2 \r\n  2.0E+00 \r\n",
       2,
       1,
       1,
       {"LAB     ", "        "},
       {"CORE", ""},
       {1.0f}},
      {"first label beginning with blanks shifts the line",
       "    1   2\r\n   LEFT   RIGHT   \r\n    1 CORE0001 SECTION1       0       0\r\n  1.0E+00   2.0E+00  \r\n",
       1,
       2,
       1,
       {"LEFT   R", "GHT     "},
       {"CORE0001"},
       {1.0f, 2.0f}},
      // The label line ends at the comma and its rest is the second label
      // line; the real second label line is read as row 1's line and the
      // row line as its values.
      {"label with a comma",
       "    1   5\r\n A,B      C        D        E       \r\n F       \r\n    1 CORE0001 SECTION1       0       0\r\n"
       "  1.0E+00   2.0E+00   3.0E+00   4.0E+00 \r\n  5.0E+00  \r\n",
       1,
       5,
       2,
       {"A       ", "        ", "        ", "        ", "B      C", "       D", "       E", "        "},
       {"   "},
       {1.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Loaded loaded = load(c.bytes);
    const LoadedData& d = *loaded.data;
    EXPECT_EQ(d.row_count, c.rows);
    EXPECT_EQ(d.column_count, c.columns);
    EXPECT_EQ(d.label_line_count, c.label_lines);
    for (std::size_t k = 0; k < c.labels.size(); ++k) EXPECT_EQ(d.column_labels[k + 1], c.labels[k]) << k + 1;
    for (std::size_t r = 0; r < c.row_texts.size(); ++r) EXPECT_EQ(d.row_text[r + 1], c.row_texts[r]) << r + 1;
    for (std::size_t v = 0; v < c.first_row_values.size(); ++v)
      EXPECT_EQ(d.value_matrix[1][v + 1], c.first_row_values[v]) << v + 1;
    // With no rows or no columns no value is read, so the ranges must still be as
    // reset_column_ranges left them.
    if (c.rows == 0 || c.columns == 0) {
      EXPECT_EQ(d.column_min[1], kRangeStart);
      EXPECT_EQ(d.column_max[1], -kRangeStart);
    }
  }
}

// A line feed alone separates the two counts of the header but does not end a label line.
TEST(Loader, LoneLineFeedsRunTheLabelLineOn) {
  std::string bytes =
      communications_file({"A", "B"}, {{testkit::identifier_at("CORE", 5), {"1.0E+00", "2.0E+00"}, "LL"},
                                       {testkit::identifier_at("CORE", 6), {"3.0E+00", "4.0E+00"}, ""}});
  // Each pass removes one CR LF, so the loop ends when none is left.
  for (std::size_t at; (at = bytes.find("\r\n")) != std::string::npos;) bytes.replace(at, 2, "\n");
  testkit::TempDir dir;
  const std::string path = dir.write("DATA.CMN", bytes).string();
  TextFile file = TextFile::open(path);
  auto data = std::make_unique<LoadedData>();
  load_header(file, *data);
  EXPECT_EQ(data->row_count, 2);
  EXPECT_EQ(data->column_count, 2);
  // The one label line takes the whole rest of the file, cut every 9 characters.
  load_labels(file, *data);
  // After the leading blank the text runs "A", 8 blanks, "B", 7 blanks, line feed. The line feed
  // is character 18, the dropped ninth of the second label, so entry 3 begins with the first row
  // line.
  EXPECT_EQ(data->column_labels[2], "B       ");
  EXPECT_EQ(data->column_labels[3], "    1 CO");
  EXPECT_EQ(data->column_labels[15], "00   4.0");
  EXPECT_EQ(data->column_labels[16], "");
  try {
    load_rows(file, *data, [](int) {});
    ADD_FAILURE() << "no stop";
  } catch (const Stop& stop) {
    EXPECT_EQ(stop.message(), "Input past end");
    EXPECT_EQ(stop.place(), "in " + path + ", line 7, reading the line of row 1");
  }
}

// Negative counts are accepted as they stand, and the steps that depend on them do nothing. The -1
// label lines are what (columns + 3) / 4 gives when rounded down: -2 / 4 = -0.5 becomes -1.
TEST(Loader, NegativeCountsReadNothing) {
  const Loaded loaded = load("   -3  -5\r\n");
  EXPECT_EQ(loaded.data->row_count, -3);
  EXPECT_EQ(loaded.data->column_count, -5);
  EXPECT_EQ(loaded.data->label_line_count, -1);
  EXPECT_TRUE(loaded.progress.empty());
  EXPECT_EQ(loaded.data->column_labels[1], "");
}

TEST(Loader, CountsRoundHalvesAwayFromZero) {
  struct Case {
    float value;
    bool fits;
    int count;
  };
  // The 16-bit limit applies after rounding: 32767.49 becomes 32767 and fits, 32767.5 becomes
  // 32768 and does not. 0.49999997 must give 0, although adding 0.5 to it in single precision
  // already yields 1.
  const std::vector<Case> cases = {
      {2.5f, true, 3},          {-2.5f, true, -3},    {0.49999997f, true, 0},     {7.0f, true, 7},
      {32767.49f, true, 32767}, {32767.5f, false, 0}, {-32768.49f, true, -32768}, {-32768.5f, false, 0},
      {1.0E20f, false, 0},      {-1.0E20f, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // A start value that no case expects shows that a fitting number is really stored. For one
    // that does not fit, the count is left unchecked.
    std::int16_t count = 99;
    EXPECT_EQ(count_from_number(c.value, count), c.fits);
    if (c.fits) {
      EXPECT_EQ(count, c.count);
    }
  }
}

struct FailureCase {
  const char* name;
  std::string bytes;
  std::string message;
  std::string place;  // after "in <path>"
};

TEST(Loader, FailuresStopWithTheirPlace) {
  const std::string label_line = " " + std::string(250, 'L') + "\r\n";
  // 32 columns are still allowed and ask for 8 label lines. The first line fills entries 1 to 28
  // and the second has room for 22 more, so its 23rd label is number 51.
  std::string many_labels = "    0  32\r\n";
  for (int line = 0; line < 8; ++line) many_labels += label_line;

  // Two checks guard the counts: a count outside 16 bits is an Overflow, one that fits but exceeds
  // the tables is a Subscript out of range. Thus 40000 rows and 201 rows stop with different
  // messages. In "row line missing" the replace turns the row count of a one-row file into 2, so
  // the file ends where row 2 should begin.
  const std::vector<FailureCase> cases = {
      {"row count above 16 bits", "40000   3\r\n", "Overflow",
       ", line 1, reading the header, row count outside -32768 to 32767"},
      {"column count that rounds past 16 bits", "    1 32767.5\r\n", "Overflow",
       ", line 1, reading the header, column count outside -32768 to 32767"},
      {"column count on the next line", "    1\r\n-32769\r\n", "Overflow",
       ", line 2, reading the header, column count outside -32768 to 32767"},
      {"more rows than the tables hold", "  201   3\r\n", "Subscript out of range",
       ", line 1, reading the header, 201 rows, the tables hold 200"},
      {"more columns than the tables hold", "    2  33\r\n", "Subscript out of range",
       ", line 1, reading the header, 33 columns, the tables hold 32"},
      // 250 characters give 28 labels a line: the table is full on line 2.
      {"more labels than the label table holds", many_labels, "Subscript out of range",
       ", line 3, reading label line 2, label 51, the label table holds 50"},
      {"header cut short", "    3", "Input past end", ", line 1, reading the header"},
      {"label lines missing", "    1   5\r\n A        B        C        D       \r\n", "Input past end",
       ", line 3, reading label line 2"},
      {"row line missing",
       communications_file({"A"}, {{testkit::identifier_at("CORE", 1), {"1.0E+00"}, ""}}).replace(0, 5, "    2"),
       "Input past end", ", line 5, reading the line of row 2"},
      {"value missing", "    1   2\r\n A        B       \r\n    1 CORE0001\r\n  1.0E+00 \r\n", "Input past end",
       ", line 5, reading row 1, column 2"},
      {"value beyond single precision", "    1   1\r\n A       \r\n    1 CORE0001\r\n  1.0E+39 \r\n", "Overflow",
       ", line 4, reading row 1, column 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::TempDir dir;
    const std::string path = dir.write("DATA.CMN", c.bytes).string();
    TextFile file = TextFile::open(path);
    auto data = std::make_unique<LoadedData>();
    // All the steps share one try block, since a case may stop in any of the three that read; the
    // place tells which one it was.
    try {
      reset_column_ranges(*data);
      load_header(file, *data);
      load_labels(file, *data);
      load_rows(file, *data, [](int) {});
      ADD_FAILURE() << "no stop";
    } catch (const Stop& stop) {
      EXPECT_EQ(stop.message(), c.message);
      EXPECT_EQ(stop.place(), "in " + path + c.place);
    }
  }
}

}  // namespace
}  // namespace cmnplot
