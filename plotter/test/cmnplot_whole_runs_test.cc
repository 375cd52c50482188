// cmnplot end to end: whole plot files, byte for byte, from communications
// files and strat files built here. Every expected number was worked out in
// single precision by hand, each operation rounded to float in the order of
// the layout formulas, then written as its seven-digit text.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testkit/communications_file.h"
#include "testkit/file_size_limit.h"
#include "testkit/run_program.h"
#include "testkit/temp_dir.h"

namespace {

namespace fs = std::filesystem;

using Row = testkit::CommunicationsRow;
using testkit::communications_file;
using testkit::crlf;
using testkit::first_lines;

// Positions 0 to 10 and then 100, so the 11th row stands at 10: page 8 by
// 10, two columns.
const std::vector<Row> kWorkedRows = {
    {"CORE0000", {".0E+00", "-2.5E+00"}}, {"CORE0001", {"5.0E+00", "2.5E-01"}},  {"CORE0002", {"1.0E+01", "3.0E+00"}},
    {"CORE0003", {"5.0E+00", "2.5E-01"}}, {"CORE0004", {".0E+00", "-2.5E+00"}},  {"CORE0005", {"5.0E+00", "3.0E+00"}},
    {"CORE0006", {"1.0E+01", "2.5E-01"}}, {"CORE0007", {"5.0E+00", "-2.5E+00"}}, {"CORE0008", {".0E+00", "3.0E+00"}},
    {"CORE0009", {"5.0E+00", "2.5E-01"}}, {"CORE0010", {"1.0E+01", "-2.5E+00"}}, {"CORE0100", {".0E+00", "3.0E+00"}},
};

// The sheet is the page plus 3 inches each way, 11 by 13 for a page of 8 by 10, and the frame runs
// from (1, 2) to (9, 12). In these PLOT lines a last number of 3 goes to the start of an outline
// and 2 draws to the next corner, so each rectangle takes five lines and comes back to its first
// corner.
const std::string kBorderAndFrame = crlf({
    "PLOTS, 11 , 13 ",
    "PLOT, 0 , 0 , 3 ",
    "PLOT, 11 , 0 , 2 ",
    "PLOT, 11 , 13 , 2 ",
    "PLOT, 0 , 13 , 2 ",
    "PLOT, 0 , 0 , 2 ",
    "PLOT, 1 , 2 , 3 ",
    "PLOT, 9 , 2 , 2 ",
    "PLOT, 9 , 12 , 2 ",
    "PLOT, 1 , 12 , 2 ",
    "PLOT, 1 , 2 , 2 ",
});

// Through the last tick label: what every run on the worked rows writes
// before the strata.
const std::string kWorkedPlot = kBorderAndFrame + crlf({
                                                      "SYMBOL, 0 , 4.5 , .25 , .25 , 0 ,DATA.CMN",
                                                      "SYMBOL, 0 , 3.05 , 12.1 , .1 , 90 ,PORO",
                                                      "LINE, 12 , 0 , 0 , .1 ",
                                                      " 1 , 12 ",
                                                      " 2.8 , 11.9 ",
                                                      " 4.6 , 11.8 ",
                                                      " 2.8 , 11.7 ",
                                                      " 1 , 11.6 ",
                                                      " 2.8 , 11.5 ",
                                                      " 4.6 , 11.4 ",
                                                      " 2.8 , 11.3 ",
                                                      " 1 , 11.2 ",
                                                      " 2.8 , 11.1 ",
                                                      " 4.6 , 11 ",
                                                      " 1 , 2 ",
                                                      "SYMBOL, 0 , 3.05 , 1.5 , .1 , 90 ,0-10",
                                                      "SYMBOL, 0 , 7.05 , 12.1 , .1 , 90 ,DENS",
                                                      "LINE, 12 , 0 , 0 , .1 ",
                                                      " 5 , 12 ",
                                                      " 6.8 , 11.9 ",
                                                      " 8.6 , 11.8 ",
                                                      " 6.8 , 11.7 ",
                                                      " 5 , 11.6 ",
                                                      " 8.6 , 11.5 ",
                                                      " 6.8 , 11.4 ",
                                                      " 5 , 11.3 ",
                                                      " 8.6 , 11.2 ",
                                                      " 6.8 , 11.1 ",
                                                      " 5 , 11 ",
                                                      " 8.6 , 2 ",
                                                      "SYMBOL, 0 , 7.05 , 1.3 , .1 , 90 ,-2.5-3",
                                                      "SYMBOL, 0 , .7 , 11.95 , .1 , 0 , 0-",
                                                      "SYMBOL, 0 , .6 , 10.95 , .1 , 0 , 10-",
                                                      "SYMBOL, 0 , .6 , 9.95 , .1 , 0 , 20-",
                                                      "SYMBOL, 0 , .6 , 8.95 , .1 , 0 , 30-",
                                                      "SYMBOL, 0 , .6 , 7.95 , .1 , 0 , 40-",
                                                      "SYMBOL, 0 , .6 , 6.95 , .1 , 0 , 50-",
                                                      "SYMBOL, 0 , .6 , 5.95 , .1 , 0 , 60-",
                                                      "SYMBOL, 0 , .6 , 4.95 , .1 , 0 , 70-",
                                                      "SYMBOL, 0 , .6 , 3.95 , .1 , 0 , 80-",
                                                      "SYMBOL, 0 , .6 , 2.95 , .1 , 0 , 90-",
                                                      "SYMBOL, 0 , .5 , 1.95 , .1 , 0 , 100-",
                                                  });

// Kept apart from the end mark because a run that fails in the strat file still ends its plot file
// with the mark but leaves this command out.
const std::string kClosing = "PLOT, 0 , 0 , 999 \r\n";
const std::string kMark = "\x1A";

// Runs the built program as a process of its own with dir as its working directory, so the answers
// can be relative names. The expected bytes rely on that: the name of the communications file is
// drawn as the title, and a temporary path there would not match the fixed text.
testkit::RunResult run_cmnplot(const testkit::TempDir& dir, const std::string& answers) {
  testkit::RunOptions options;
  options.input = answers;
  return testkit::run_in(dir.path(), CMNPLOT_PATH, {}, options);
}

// Tick labels start at the first position and step by the 11th row's distance from it. Each ends
// at the frame's left edge: " 10-" has four characters of .1 inch, so it begins at 1 - .4 = .6,
// and it stands half a letter below its position, at 11 - .05 = 10.95. With three rows the 11th
// position counts as 0, which makes the step 0 - 20 = -20.
TEST(CmnplotWholeRun, DrawingsOfWholeFiles) {
  struct Case {
    const char* name;
    // The columns share the page width evenly from x 1: two columns get 4 inches each and begin at
    // 1 and 5, four get 2 inches. A label stands at the middle of its column plus half its height,
    // 1 + 4 / 2 + .05 = 3.05. A column with a blank label is still drawn.
    std::vector<std::string> labels;
    // Row order matters: the first position lands at the top, y 12, the last at y 2, and the
    // others in proportion. In the worked rows position 1 gives 12 - 10 * 1 / 100 = 11.9. In the
    // decreasing ones 99 gives the same 11.9, since (99 - 100) / (0 - 100) is also 0.01.
    std::vector<Row> rows;
    // A range text is estimated at one height per character and ends one height below the frame:
    // "0-10" begins at 2 - .1 - 4 * .1 = 1.5. While the estimate is above 1 inch the height is
    // multiplied by 0.8. Thirteen characters go from 1.3 inches to 1.04 and then to .832, which
    // gives the height .064 and the start 2 - .064 - .832 = 1.104.
    std::string expected;
  };
  // The values of a column span 0.9 of its width, the smallest at the left edge. In 4 inches, 0 to
  // 10 covers 3.6, so 5 lands at 1 + 3.6 * 5 / 10 = 2.8 and 10 at 4.6. In the second column 0.25
  // is halfway from -2.5 to 3, hence 5 + 1.8 = 6.8.
  const Case cases[] = {
      {"worked example, page 8 by 10, two columns", {"PORO", "DENS"}, kWorkedRows, kWorkedPlot + kClosing + kMark},
      // Positions 100 down to 90, then 0: a negative scale, and tick labels
      // from 100 down to 0 in steps of -10.
      {"decreasing positions",
       {"GR"},
       {{"CORE0100", {".0E+00"}},
        {"CORE0099", {"1.0E+00"}},
        {"CORE0098", {".0E+00"}},
        {"CORE0097", {"1.0E+00"}},
        {"CORE0096", {".0E+00"}},
        {"CORE0095", {"1.0E+00"}},
        {"CORE0094", {".0E+00"}},
        {"CORE0093", {"1.0E+00"}},
        {"CORE0092", {".0E+00"}},
        {"CORE0091", {"1.0E+00"}},
        {"CORE0090", {".0E+00"}},
        {"CORE0000", {"1.0E+00"}}},
       kBorderAndFrame +
           crlf({
               "SYMBOL, 0 , 4.5 , .25 , .25 , 0 ,DATA.CMN",
               "SYMBOL, 0 , 5.05 , 12.1 , .1 , 90 ,GR",
               "LINE, 12 , 0 , 0 , .1 ",
               " 1 , 12 ",
               " 8.2 , 11.9 ",
               " 1 , 11.8 ",
               " 8.2 , 11.7 ",
               " 1 , 11.6 ",
               " 8.2 , 11.5 ",
               " 1 , 11.4 ",
               " 8.2 , 11.3 ",
               " 1 , 11.2 ",
               " 8.2 , 11.1 ",
               " 1 , 11 ",
               " 8.2 , 2 ",
               "SYMBOL, 0 , 5.05 , 1.6 , .1 , 90 ,0-1",
               "SYMBOL, 0 , .5 , 11.95 , .1 , 0 , 100-",
               "SYMBOL, 0 , .6 , 10.95 , .1 , 0 , 90-",
               "SYMBOL, 0 , .6 , 9.95 , .1 , 0 , 80-",
               "SYMBOL, 0 , .6 , 8.95 , .1 , 0 , 70-",
               "SYMBOL, 0 , .6 , 7.95 , .1 , 0 , 60-",
               "SYMBOL, 0 , .6 , 6.95 , .1 , 0 , 50-",
               "SYMBOL, 0 , .6 , 5.95 , .1 , 0 , 40-",
               "SYMBOL, 0 , .6 , 4.95 , .1 , 0 , 30-",
               "SYMBOL, 0 , .6 , 3.95 , .1 , 0 , 20-",
               "SYMBOL, 0 , .6 , 2.95 , .1 , 0 , 10-",
               "SYMBOL, 0 , .7 , 1.95 , .1 , 0 , 0-",
           }) +
           kClosing + kMark},
      // Three rows at 20, 30 and 70: the step is -20 against a rising end, so
      // no tick label. Range texts of 11 characters (height 0.1 * 0.8, which
      // is 8.000001E-02 in single precision) and 13 (two reductions); one of
      // 10 keeps its height, its estimate being exactly 1 inch. A label of
      // blanks (no label command) and a column of one value (left edge).
      {"fewer than 11 rows, long ranges, blank label, equal column",
       {"A", "        ", "EQ", "LAST"},
       {{"CORE0020", {"-1.2E+03", "-1.2E+04", "5.0E+00", "-1.2E+03"}},
        {"CORE0030", {"1.2E+04", "1.2E+05", "5.0E+00", ".0E+00"}},
        {"CORE0070", {".0E+00", "5.0E+00", "5.0E+00", "1.2E+03"}}},
       kBorderAndFrame +
           crlf({
               "SYMBOL, 0 , 4.5 , .25 , .25 , 0 ,DATA.CMN",
               "SYMBOL, 0 , 2.05 , 12.1 , .1 , 90 ,A",
               "LINE, 3 , 0 , 0 , .1 ",
               " 1 , 12 ",
               " 2.8 , 10 ",
               " 1.163636 , 2 ",
               "SYMBOL, 0 , 2.04 , 1.04 , 8.000001E-02 , 90 ,-1200-12000",
               "LINE, 3 , 0 , 0 , .1 ",
               " 3 , 12 ",
               " 4.8 , 10 ",
               " 3.163705 , 2 ",
               "SYMBOL, 0 , 4.032 , 1.104 , .064 , 90 ,-12000-120000",
               "SYMBOL, 0 , 6.05 , 12.1 , .1 , 90 ,EQ",
               "LINE, 3 , 0 , 0 , .1 ",
               " 5 , 12 ",
               " 5 , 10 ",
               " 5 , 2 ",
               "SYMBOL, 0 , 6.05 , 1.6 , .1 , 90 ,5-5",
               "SYMBOL, 0 , 8.05 , 12.1 , .1 , 90 ,LAST",
               "LINE, 3 , 0 , 0 , .1 ",
               " 7 , 12 ",
               " 7.9 , 10 ",
               " 8.8 , 2 ",
               "SYMBOL, 0 , 8.05 , .9 , .1 , 90 ,-1200-1200",
           }) +
           kClosing + kMark},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::TempDir dir;
    dir.write("DATA.CMN", communications_file(c.labels, c.rows));
    // The empty second answer means no strat file, so the closing command directly follows the
    // tick labels, or the last range text where there are none.
    const auto result = run_cmnplot(dir, "DATA.CMN\n\nDATA.PLT\n8,10\n");
    EXPECT_EQ(result.exit_code, 0) << result.out;
    EXPECT_EQ(testkit::read_file(dir.file("DATA.PLT")), c.expected);
  }
}

TEST(CmnplotWholeRun, TheFullestTablesDrawEveryRowOfEveryColumn) {
  // 200 rows and 32 columns, as many as the tables hold.
  std::vector<std::string> labels;
  for (int c = 1; c <= 32; ++c) labels.push_back("C" + std::to_string(c));
  std::vector<Row> rows;
  for (int r = 0; r < 200; ++r) {
    rows.push_back(
        {testkit::identifier_at("CORE", r * 5), std::vector<std::string>(32, r % 2 == 0 ? "1.0E+00" : "2.0E+00")});
  }
  testkit::TempDir dir;
  dir.write("DATA.CMN", communications_file(labels, rows));
  const auto result = run_cmnplot(dir, "DATA.CMN\n\nDATA.PLT\n8,10\n");
  EXPECT_EQ(result.exit_code, 0) << result.out;
  const std::string plot = testkit::read_file(dir.file("DATA.PLT"));
  EXPECT_TRUE(plot.ends_with(kClosing + kMark));
  int lines = 0;
  // The searched text holds the row count and the line ends around the command, so a column
  // announced with fewer than 200 rows is not counted.
  for (auto at = plot.find("\r\nLINE, 200 , 0 , 0 , .1 \r\n"); at != std::string::npos;
       at = plot.find("\r\nLINE, 200 , 0 , 0 , .1 \r\n", at + 1)) {
    ++lines;
    // 200 point lines, then the range text of the column.
    std::size_t end = at + 2;
    // Steps over 201 line ends: the LINE command itself at i = 0, then 200 points. After that, end
    // is the start of the line behind the last point.
    for (int i = 0; i <= 200; ++i) end = plot.find("\r\n", end) + 2;
    EXPECT_EQ(plot.compare(end, 7, "SYMBOL,"), 0) << lines;
    // The check above would also pass with 199 points, because another SYMBOL command follows the
    // range text. So the line before is looked at too: end - 3 lies in front of that line's own
    // line end, rfind goes back to the one before it, and the line starts 2 characters further on.
    EXPECT_NE(plot.compare(plot.rfind("\r\n", end - 3) + 2, 7, "SYMBOL,"), 0) << lines;
  }
  EXPECT_EQ(lines, 32);
}

// The second label is blank and so gives no label command, but the counter still shows 2 for its
// column.
TEST(CmnplotWholeRun, ColumnCounterCountsEveryColumnWithALabel) {
  testkit::TempDir dir;
  dir.write("DATA.CMN",
            communications_file({"A", "        ", "EQ"}, {{"CORE0000", {"1.0E+00", "2.0E+00", "3.0E+00"}},
                                                          {"CORE0010", {"2.0E+00", "3.0E+00", "4.0E+00"}}}));
  const auto result = run_cmnplot(dir, "DATA.CMN\n\nDATA.PLT\n8,10\n");
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_NE(result.out.find("          COL BEING PLOTTED\r\n 1 \r\n 2 \r\n 3 \r\n"), std::string::npos) << result.out;
}

TEST(CmnplotWholeRun, Strata) {
  struct Case {
    const char* name;
    // Separate from the content, since an empty strat file is valid and has no records, while a
    // missing one fails the run.
    bool exists;
    std::string strat;
    // Empty in the failing cases, even with fifty good records before the bad one: the records are
    // all read before the first stratum is drawn.
    std::string strata_commands;
    bool complete;  // closing command written, exit status 0
    // Must be set wherever complete is false, because it is then joined to a string.
    const char* message;
  };
  std::string fifty_records, fifty_lines, fifty_names;
  // Each of the equal records adds its start line at y 12 and its name. The end line at y 7 comes
  // once, after the fiftieth start, and is added in the case itself.
  for (int k = 0; k < 50; ++k) {
    fifty_records += "S,0,50\r\n";
    fifty_lines += "PLOT, 1 , 12 , 3 \r\nPLOT, 9 , 12 , 2 \r\n";
    fifty_names += "SYMBOL, 0 , 9.1 , 9.45 , .1 , 0 ,S\r\n";
  }
  // Items are taken one by one across line ends, so a record may spread over several lines. For
  // the same reason an empty line after the last record begins another one, which then runs out of
  // items and fails. A quoted name keeps its comma, and text behind the end mark has no effect.
  const Case cases[] = {
      {"one stratum from 0 to 50", true, "SAND,0,50\r\n",
       crlf({"PLOT, 1 , 12 , 3 ", "PLOT, 9 , 12 , 2 ", "PLOT, 1 , 7 , 3 ", "PLOT, 9 , 7 , 2 ",
             "SYMBOL, 0 , 9.1 , 9.45 , .1 , 0 ,SAND"}),
       true, nullptr},
      {"contiguous strata share their boundary line", true, "CLAY,0,5\r\nSAND,5,100\r\n",
       crlf({"PLOT, 1 , 12 , 3 ", "PLOT, 9 , 12 , 2 ", "PLOT, 1 , 11.5 , 3 ", "PLOT, 9 , 11.5 , 2 ", "PLOT, 1 , 2 , 3 ",
             "PLOT, 9 , 2 , 2 ", "SYMBOL, 0 , 9.1 , 11.7 , .1 , 0 ,CLAY", "SYMBOL, 0 , 9.1 , 6.7 , .1 , 0 ,SAND"}),
       true, nullptr},
      {"a gap, out of order: only the last record's end is drawn", true, "SAND,50,100\r\nCLAY,0,10\r\n",
       crlf({"PLOT, 1 , 7 , 3 ", "PLOT, 9 , 7 , 2 ", "PLOT, 1 , 12 , 3 ", "PLOT, 9 , 12 , 2 ", "PLOT, 1 , 11 , 3 ",
             "PLOT, 9 , 11 , 2 ", "SYMBOL, 0 , 9.1 , 4.45 , .1 , 0 ,SAND", "SYMBOL, 0 , 9.1 , 11.45 , .1 , 0 ,CLAY"}),
       true, nullptr},
      {"quoted name, blanks, items on lines of their own, end mark", true,
       "  \"SILT, FINE\" ,  0\r\n 50 \r\n\x1A"
       "ignored",
       crlf({"PLOT, 1 , 12 , 3 ", "PLOT, 9 , 12 , 2 ", "PLOT, 1 , 7 , 3 ", "PLOT, 9 , 7 , 2 ",
             "SYMBOL, 0 , 9.1 , 9.45 , .1 , 0 ,SILT, FINE"}),
       true, nullptr},
      {"fifty records", true, fifty_records, fifty_lines + crlf({"PLOT, 1 , 7 , 3 ", "PLOT, 9 , 7 , 2 "}) + fifty_names,
       true, nullptr},
      {"no records", true, "", "", true, nullptr},
      {"only the end mark", true, "\x1A", "", true, nullptr},
      {"missing strat file", false, "", "", false, "File not found"},
      {"an empty line after the last record", true, "SAND,0,50\r\n\r\n", "", false, "Input past end"},
      {"a record cut short", true, "SAND,0,50\r\nCLAY,50", "", false, "Input past end"},
      {"fifty-one records", true, fifty_records + "S,0,50\r\n", "", false, "Subscript out of range"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::TempDir dir;
    dir.write("DATA.CMN", communications_file({"PORO", "DENS"}, kWorkedRows));
    if (c.exists) dir.write("CORE.STR", c.strat);
    const auto result = run_cmnplot(dir, "DATA.CMN\nCORE.STR\nDATA.PLT\n8,10\n");
    // The strat file comes into play only after the tick labels. Even when it is missing, the plot
    // file holds everything up to there and the end mark, without the closing command.
    EXPECT_EQ(testkit::read_file(dir.file("DATA.PLT")),
              kWorkedPlot + c.strata_commands + (c.complete ? kClosing : "") + kMark);
    if (c.complete) {
      EXPECT_EQ(result.exit_code, 0) << result.out;
    } else {
      EXPECT_NE(result.exit_code, 0);
      EXPECT_NE(result.out.find(std::string("\r\n") + c.message + " "), std::string::npos) << result.out;
      EXPECT_NE(result.out.find("CORE.STR"), std::string::npos) << result.out;
    }
  }
}

TEST(CmnplotWholeRun, PlotFileFailures) {
  struct Case {
    const char* name;
    const char* plot_answer;
    const char* message;
    // Counted in bytes. The first 26 lines of the plot take 464 bytes and the 27th would end at
    // 504, so a limit of 500 cuts it 4 bytes short, and the part that fits must not stay in the
    // file. The first 20 lines take 389 bytes, which puts the other limit exactly between two
    // lines.
    rlim_t size_limit;
    std::string left_on_disk;  // under the name "DATA.PLT"; empty: no file
  };
  const Case cases[] = {
      {"no plot file name", "", "Bad file name", RLIM_INFINITY, ""},
      {"a folder name", "SUB/", "Bad file name", RLIM_INFINITY, ""},
      {"a folder", "SUB", "Too many files", RLIM_INFINITY, ""},
      {"a folder that does not exist", "NOWHERE/DATA.PLT", "Too many files", RLIM_INFINITY, ""},
      // A line cut short would be read as a whole command.
      {"disk full within a line", "DATA.PLT", "Disk full", 500, first_lines(kWorkedPlot, 26)},
      {"disk full exactly at a line end", "DATA.PLT", "Disk full", first_lines(kWorkedPlot, 20).size(),
       first_lines(kWorkedPlot, 20)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::TempDir dir;
    // Made in every case, so that "SUB" meets a real folder and the check below can look for stray
    // files in it.
    fs::create_directory(dir.file("SUB"));
    dir.write("DATA.CMN", communications_file({"PORO", "DENS"}, kWorkedRows));
    testkit::RunResult result;
    {
      // Lives just for the run: the communications file is written before it, and the plot file is
      // read after it has gone.
      testkit::FileSizeLimit limit(c.size_limit);
      result = run_cmnplot(dir, "DATA.CMN\n\n" + std::string(c.plot_answer) + "\n8,10\n");
    }
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.out.find(std::string("\r\n") + c.message + " "), std::string::npos) << result.out;
    if (!c.left_on_disk.empty()) {
      EXPECT_EQ(testkit::read_file(dir.file("DATA.PLT")), c.left_on_disk);
    } else {
      EXPECT_FALSE(fs::exists(dir.file("DATA.PLT")));
      EXPECT_TRUE(fs::is_empty(dir.file("SUB")));
    }
  }
}

// The depth scale divides by the last position minus the first. That is 0 with one row, with "CORE
// 10" read as the same 10 as CORE0010 whatever lies between them, and with texts that hold no
// number and count as 0. The failure comes before the plot file is touched, so the older plot has
// to survive.
TEST(CmnplotWholeRun, DivisionByZeroLeavesAnOldPlotFileAlone) {
  struct Case {
    const char* name;
    std::vector<std::string> labels;
    std::vector<Row> rows;
  };
  const Case cases[] = {
      {"a single row", {"A"}, {{"CORE0010", {"1.0E+00"}}}},
      {"first and last row at one position",
       {"A"},
       {{"CORE0010", {"1.0E+00"}}, {"CORE0020", {"2.0E+00"}}, {"CORE  10", {"3.0E+00"}}}},
      {"no numbers in the row texts", {"A"}, {{"ABCDEFGH", {"1.0E+00"}}, {"IJKLMNOP", {"2.0E+00"}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::TempDir dir;
    dir.write("DATA.CMN", communications_file(c.labels, c.rows));
    dir.write("DATA.PLT", "an older plot");
    const auto result = run_cmnplot(dir, "DATA.CMN\n\nDATA.PLT\n8,10\n");
    EXPECT_NE(result.exit_code, 0);
    EXPECT_NE(result.out.find("\r\nDivision by zero "), std::string::npos) << result.out;
    EXPECT_EQ(testkit::read_file(dir.file("DATA.PLT")), "an older plot");
  }
}

TEST(CmnplotWholeRun, NoColumnsStopBeforeAnyPlotFile) {
  // Written the way cmnmake writes 0 columns: one blank label line and one
  // blank value line per row, which the reader takes as row lines.
  testkit::TempDir dir;
  dir.write("DATA.CMN", std::string("    2   0\r\n \r\n") + "    1 CORE0000 XXXXXXXX       0        0\r\n \r\n" +
                            "    2 CORE0010 XXXXXXXX       0        0\r\n \r\n");
  const auto result = run_cmnplot(dir, "DATA.CMN\n\nDATA.PLT\n8,10\n");
  EXPECT_NE(result.exit_code, 0);
  EXPECT_NE(result.out.find("\r\nDivision by zero "), std::string::npos) << result.out;
  // No older plot is put there first, so this shows that the run creates none.
  EXPECT_FALSE(fs::exists(dir.file("DATA.PLT")));
}

// The bundled sample: 60 rows at positions 0 to 590, twelve columns, and
// the bundled strat file, on a page of 8 by 10 inches.
TEST(CmnplotWholeRun, SamplePipeline) {
  testkit::TempDir dir;
  testkit::RunOptions make;
  make.cwd = dir.path();
  make.input = "\n\n";
  // The one argument holds two names parted by a comma. The second is relative, so with the
  // working directory set above, CORE.CMN lands where cmnplot looks for it next.
  const auto made = testkit::run_program(CMNMAKE_PATH, {SAMPLES_DIR "/CORE.SET,CORE.CMN"}, make);
  ASSERT_EQ(made.exit_code, 0) << made.out;

  const auto result = run_cmnplot(dir, "CORE.CMN\n" SAMPLES_DIR "/CORE.STR\nCORE.PLT\n8,10\n");
  EXPECT_EQ(result.exit_code, 0) << result.out;
  const std::string plot = testkit::read_file(dir.file("CORE.PLT"));

  // The points of the columns are not compared here; the test checks the head, the number of LINE
  // commands and everything from the first tick label on.
  const std::string head = kBorderAndFrame + "SYMBOL, 0 , 4.5 , .25 , .25 , 0 ,CORE.CMN\r\n";
  EXPECT_EQ(plot.substr(0, head.size()), head);
  std::size_t lines = 0;
  for (auto at = plot.find("\r\nLINE, 60 , 0 , 0 , .1 \r\n"); at != std::string::npos;
       at = plot.find("\r\nLINE, 60 , 0 , 0 , .1 \r\n", at + 1)) {
    ++lines;
  }
  EXPECT_EQ(lines, 12u);
  // The 11th row stands at 100: tick labels every 100 down to 500; then the
  // six strata, their five inner boundaries drawn once, the end at 590.
  const std::string tail = crlf({
                               "SYMBOL, 0 , .7 , 11.95 , .1 , 0 , 0-",
                               "SYMBOL, 0 , .5 , 10.25509 , .1 , 0 , 100-",
                               "SYMBOL, 0 , .5 , 8.560169 , .1 , 0 , 200-",
                               "SYMBOL, 0 , .5 , 6.865254 , .1 , 0 , 300-",
                               "SYMBOL, 0 , .5 , 5.170339 , .1 , 0 , 400-",
                               "SYMBOL, 0 , .5 , 3.475423 , .1 , 0 , 500-",
                               "PLOT, 1 , 12 , 3 ",
                               "PLOT, 9 , 12 , 2 ",
                               "PLOT, 1 , 11.32203 , 3 ",
                               "PLOT, 9 , 11.32203 , 2 ",
                               "PLOT, 1 , 9.118644 , 3 ",
                               "PLOT, 9 , 9.118644 , 2 ",
                               "PLOT, 1 , 6.745763 , 3 ",
                               "PLOT, 9 , 6.745763 , 2 ",
                               "PLOT, 1 , 4.881356 , 3 ",
                               "PLOT, 9 , 4.881356 , 2 ",
                               "PLOT, 1 , 3.525424 , 3 ",
                               "PLOT, 9 , 3.525424 , 2 ",
                               "PLOT, 1 , 2 , 3 ",
                               "PLOT, 9 , 2 , 2 ",
                               "SYMBOL, 0 , 9.1 , 11.61102 , .1 , 0 ,TOPSOIL",
                               "SYMBOL, 0 , 9.1 , 10.17034 , .1 , 0 ,CLAY",
                               "SYMBOL, 0 , 9.1 , 7.882203 , .1 , 0 ,SILTY SAND",
                               "SYMBOL, 0 , 9.1 , 5.763559 , .1 , 0 ,GRAVEL",
                               "SYMBOL, 0 , 9.1 , 4.15339 , .1 , 0 ,SAND",
                               "SYMBOL, 0 , 9.1 , 2.712712 , .1 , 0 ,BEDROCK",
                           }) +
                           kClosing + kMark;
  // The scale is 10 inches for 590: position 100 lies at 12 - 1000 / 590, about 10.3051, and its
  // label .05 lower at 10.25509. The tick after 500 would be 600, past the last row, so the labels
  // stop there. A boundary at 40 gives 12 - 400 / 590 = 11.32203. The size check keeps the
  // subtraction below from wrapping round.
  ASSERT_GE(plot.size(), tail.size());
  EXPECT_EQ(plot.substr(plot.size() - tail.size()), tail);
}

}  // namespace
