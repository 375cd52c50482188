// The drawing phase in memory: the tick-label loop with its 16-bit rules and
// the column counter on the screen. Whole plot files are checked end to end in
// cmnplot_whole_runs_test.cc.
#include <gtest/gtest.h>

#include <memory>
#include <string>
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
      {"step rounds to 0: one label at the start", {"ROW 0000", "ROW 0040"},
       "SYMBOL, 0 , .7 , 11.95 , .1 , 0 , 0-\r\n" + closing},
      {"step rounds to 0, start beyond the end: none", rows_with("ROW 0050", "ROW 50.4", "ROW 0010"), closing},
      {"counter would pass 32767", rows_with("ROW 0000", "ROW 2E4", "ROW 32E3"),
       "SYMBOL, 0 , .7 , 11.95 , .1 , 0 , 0-\r\nSYMBOL, 0 , .3 , 5.7 , .1 , 0 , 20000-\r\n" + closing},
      {"counter would pass -32768", rows_with("ROW 0000", "ROW -2E4", "ROW -3E4"),
       "SYMBOL, 0 , .7 , 11.95 , .1 , 0 , 0-\r\nSYMBOL, 0 , .3 , 5.283333 , .1 , 0 ,-20000-\r\n" + closing},
      // Halves round away from zero, as the counts of the header do.
      {"a first position at a half", rows_with("ROW 2.5", "ROW 12.5", "ROW 22.5"),
       "SYMBOL, 0 , .7 , 11.95 , .1 , 0 , 3-\r\nSYMBOL, 0 , .6 , 6.95 , .1 , 0 , 13-\r\n"
       "SYMBOL, 0 , .6 , 1.95 , .1 , 0 , 23-\r\n" + closing},
      {"a negative first position at a half", rows_with("ROW -2.5", "ROW 7.5", "ROW 17.5"),
       "SYMBOL, 0 , .7 , 11.95 , .1 , 0 ,-3-\r\nSYMBOL, 0 , .7 , 6.95 , .1 , 0 , 7-\r\n"
       "SYMBOL, 0 , .6 , 1.95 , .1 , 0 , 17-\r\n" + closing},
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
  loaded->column_labels[1] = "";     // no counter, no label command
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

}  // namespace
}  // namespace cmnplot
