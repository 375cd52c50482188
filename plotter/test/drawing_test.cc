// The drawing phase in memory: the tick-label loop with its 16-bit rules and
// the column counter on the screen. Whole plot files are checked end to end in
// cmnplot_whole_runs_test.cc.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "plotter/drawing.h"
#include "plotter/layout.h"
#include "plotter/plot_writer.h"
#include "plotter/screen.h"
#include "plotter/stop.h"
#include "testkit/memory_screen.h"
#include "testkit/temp_dir.h"

namespace cmnplot {
namespace {

using testkit::MemoryScreen;

// One column of equal values (range text 0-0) over rows at the given row texts.
std::unique_ptr<LoadedData> one_column(const std::vector<const char*>& row_texts) {
  auto data = std::make_unique<LoadedData>();
  data->row_count = static_cast<std::int16_t>(row_texts.size());
  data->column_count = 1;
  data->column_labels[1] = "A";
  for (std::size_t r = 1; r <= row_texts.size(); ++r) data->row_text[r] = row_texts[r - 1];
  data->column_min[1] = 0.0f;
  data->column_max[1] = 0.0f;
  return data;
}

// Rows 1 and 11 and the last one decide the tick labels; the rest fill in.
std::vector<const char*> rows_with(const char* first, const char* eleventh, const char* last) {
  std::vector<const char*> rows(12, "ROW 0000");
  rows[0] = first;
  rows[10] = eleventh;
  rows[11] = last;
  return rows;
}

TEST(Drawing, TickLabelLoop) {
  struct Case {
    const char* name;
    std::vector<const char*> rows;
    std::string after_range_text;  // to the end of the file
  };
  const std::string closing = "PLOT, 0 , 0 , 999 \r\n\x1A";
  const Case cases[] = {
      {"step rounds to 0: one label at the start",
       {"ROW 0000", "ROW 0040"},
       "SYMBOL, 0 , .7 , 11.95 , .1 , 0 , 0-\r\n" + closing},
      {"step rounds to 0, start beyond the end: none", rows_with("ROW 0050", "ROW 50.4", "ROW 0010"), closing},
      {"counter would pass 32767", rows_with("ROW 0000", "ROW 2E4", "ROW 32E3"),
       "SYMBOL, 0 , .7 , 11.95 , .1 , 0 , 0-\r\nSYMBOL, 0 , .3 , 5.7 , .1 , 0 , 20000-\r\n" + closing},
      {"counter would pass -32768", rows_with("ROW 0000", "ROW -2E4", "ROW -3E4"),
       "SYMBOL, 0 , .7 , 11.95 , .1 , 0 , 0-\r\nSYMBOL, 0 , .3 , 5.283333 , .1 , 0 ,-20000-\r\n" + closing},
      // Halves round away from zero, as the counts of the header do.
      {"a first position at a half", rows_with("ROW 2.5", "ROW 12.5", "ROW 22.5"),
       "SYMBOL, 0 , .7 , 11.95 , .1 , 0 , 3-\r\nSYMBOL, 0 , .6 , 6.95 , .1 , 0 , 13-\r\n"
       "SYMBOL, 0 , .6 , 1.95 , .1 , 0 , 23-\r\n" +
           closing},
      {"a negative first position at a half", rows_with("ROW -2.5", "ROW 7.5", "ROW 17.5"),
       "SYMBOL, 0 , .7 , 11.95 , .1 , 0 ,-3-\r\nSYMBOL, 0 , .7 , 6.95 , .1 , 0 , 7-\r\n"
       "SYMBOL, 0 , .6 , 1.95 , .1 , 0 , 17-\r\n" +
           closing},
      {"start beyond 16 bits", rows_with("ROW 4E4", "ROW 0000", "ROW 0000"), "\x1A"},
      {"end beyond 16 bits", rows_with("ROW 0000", "ROW 0001", "ROW -4E4"), "\x1A"},
      {"step beyond 16 bits", rows_with("ROW -2E4", "ROW 2E4", "ROW 0000"), "\x1A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::TempDir dir;
    MemoryScreen screen;
    auto data = one_column(c.rows);
    const Layout layout = compute_layout(8.0f, 10.0f, *data);
    std::string stop;
    {
      PlotWriter writer(dir.file("P.PLT").string());
      DialogueValues dialogue;
      dialogue.cmn_file_name = "T.CMN";
      try {
        draw_plot(dialogue, *data, layout, writer, screen);
        finish_plot(writer);
        writer.close();
      } catch (const Stop& s) {
        stop = s.message();
      }
    }
    const bool stops = c.after_range_text == "\x1A";
    EXPECT_EQ(stop, stops ? "Overflow" : "");
    const std::string file = testkit::read_file(dir.file("P.PLT"));
    const std::string range = ",0-0\r\n";
    const auto at = file.find(range);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(file.substr(at + range.size()), c.after_range_text);
  }
}

TEST(Drawing, LabelsAreDrawnWithoutTrailingBlanksAndMoveTheCounter) {
  testkit::TempDir dir;
  MemoryScreen screen;
  auto loaded = one_column({"ROW 0000", "ROW 0010"});
  loaded->column_count = 4;
  loaded->column_labels[1] = "";  // no counter, no label command
  loaded->column_labels[2] = "B  ";
  loaded->column_labels[3] = "    ";  // counter, but no label command
  loaded->column_labels[4] = "";
  const LoadedData& data = *loaded;
  const Layout layout = compute_layout(8.0f, 10.0f, data);
  screen.move_to(2, 1);
  screen.print_text("          COL BEING PLOTTED");
  screen.end_line();
  {
    PlotWriter writer(dir.file("P.PLT").string());
    draw_plot(DialogueValues{}, data, layout, writer, screen);
  }
  EXPECT_EQ(screen.row(2), " 3        COL BEING PLOTTED");
  // The loaded labels are drawn, not changed.
  EXPECT_EQ(data.column_labels[2], "B  ");
  EXPECT_EQ(data.column_labels[3], "    ");
  const std::string file = testkit::read_file(dir.file("P.PLT"));
  // Strips of 2 inches: label B at 0.05 + 1.5 * 2 + 1, one text height above the frame.
  EXPECT_NE(file.find("\r\nSYMBOL, 0 , 4.05 , 12.1 , .1 , 90 ,B\r\n"), std::string::npos);
  EXPECT_EQ(file.find(", 12.1 , .1 , 90 ,"), file.find(", 4.05 , 12.1 , .1 , 90 ,B") + 7);
}

// A plot file taken apart: each LINE command with its point lines, and
// every other line in order.
struct PlotLines {
  struct Line {
    std::string header;  // "LINE, 2 , 0 , 0 , .1 "
    std::vector<std::string> points;
  };
  std::vector<Line> lines;
  std::vector<std::string> others;
};

PlotLines plot_lines(const std::string& file) {
  PlotLines parsed;
  std::size_t at = 0;
  const auto next = [&] {
    const std::size_t end = file.find("\r\n", at);
    std::string line = file.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? file.size() : end + 2;
    return line;
  };
  while (at < file.size()) {
    const std::string line = next();
    if (line.rfind("LINE,", 0) != 0) {
      parsed.others.push_back(line);
      continue;
    }
    PlotLines::Line command{line, {}};
    for (int n = std::stoi(line.substr(5)); n > 0; --n) command.points.push_back(next());
    parsed.lines.push_back(std::move(command));
  }
  return parsed;
}

// Gaps lift the pen: a column is drawn as one LINE for each run of rows
// between its gaps, a run of one point as its marker alone; nothing else of
// the drawing changes.
TEST(Drawing, GapsBreakACurveIntoOneLineForEachRunOfRows) {
  using Runs = std::vector<std::pair<int, int>>;  // first row and rows of each LINE
  struct Case {
    const char* name;
    std::set<int> gaps_1, gaps_2;  // the rows that are gaps, of column 1 and of column 2
    Runs runs_1, runs_2;
  };
  const Case cases[] = {
      {"a gap inside", {3}, {}, {{1, 2}, {4, 3}}, {{1, 6}}},
      {"gaps at both ends", {1, 6}, {}, {{2, 4}}, {{1, 6}}},
      {"one point between gaps", {2, 4}, {}, {{1, 1}, {3, 1}, {5, 2}}, {{1, 6}}},
      {"runs of gaps", {2, 3, 5}, {}, {{1, 1}, {4, 1}, {6, 1}}, {{1, 6}}},
      {"a column all gaps", {1, 2, 3, 4, 5, 6}, {}, {}, {{1, 6}}},
      {"both columns, other rows", {2}, {5}, {{1, 1}, {3, 4}}, {{1, 4}, {6, 1}}},
  };
  const auto draw = [](const LoadedData& data, const std::string& path) {
    MemoryScreen screen;
    const Layout layout = compute_layout(8.0f, 10.0f, data);
    PlotWriter writer(path);
    DialogueValues dialogue;
    dialogue.cmn_file_name = "T.CMN";
    draw_plot(dialogue, data, layout, writer, screen);
    finish_plot(writer);
    writer.close();
    return testkit::read_file(path);
  };
  auto data = one_column({"ROW 0000", "ROW 0010", "ROW 0020", "ROW 0030", "ROW 0040", "ROW 0050"});
  data->column_count = 2;
  data->column_labels[2] = "B";
  for (int r = 1; r <= 6; ++r) {
    data->value_matrix[r][1] = static_cast<float>(r * r);
    data->value_matrix[r][2] = static_cast<float>(10 - r);
  }
  data->column_min[1] = 1.0f;
  data->column_max[1] = 36.0f;
  data->column_min[2] = 4.0f;
  data->column_max[2] = 9.0f;
  testkit::TempDir dir;
  const PlotLines whole = plot_lines(draw(*data, dir.file("WHOLE.PLT").string()));
  ASSERT_EQ(whole.lines.size(), 2u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto gapped = std::make_unique<LoadedData>(*data);
    for (const int r : c.gaps_1) gapped->gaps[static_cast<std::size_t>(r)][1] = true;
    for (const int r : c.gaps_2) gapped->gaps[static_cast<std::size_t>(r)][2] = true;
    const PlotLines drawn = plot_lines(draw(*gapped, dir.file("GAPS.PLT").string()));
    EXPECT_EQ(drawn.others, whole.others);
    std::vector<PlotLines::Line> expected;
    for (const auto& [column, runs] : {std::pair{0, c.runs_1}, std::pair{1, c.runs_2}}) {
      for (const auto& [first, rows] : runs) {
        const auto from = whole.lines[static_cast<std::size_t>(column)].points.begin() + (first - 1);
        expected.push_back({"LINE, " + std::to_string(rows) + (rows == 1 ? " ,-1 , 0 , .1 " : " , 0 , 0 , .1 "),
                            std::vector<std::string>(from, from + rows)});
      }
    }
    ASSERT_EQ(drawn.lines.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(drawn.lines[i].header, expected[i].header) << i;
      EXPECT_EQ(drawn.lines[i].points, expected[i].points) << i;
    }
  }
}

}  // namespace
}  // namespace cmnplot
