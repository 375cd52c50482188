// cmnview where things go wrong: strokes far off the page, outputs that
// cannot be written, and an interrupt in the middle of a drawing. (A full
// disk, a missing output folder and a folder for a plot file are in
// cmnview_test.)

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "strip_plot_fixture.h"
#include "testkit/run_program.h"
#include "testkit/temp_dir.h"

namespace cmnview {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Every pen position of an HP-GL program, in plotter units.
std::vector<std::pair<long, long>> pen_positions(const std::string& hpgl) {
  std::vector<std::pair<long, long>> at;
  for (std::size_t i = hpgl.find_first_of("UD"); i != std::string::npos; i = hpgl.find_first_of("UD", i + 1)) {
    const char* p = hpgl.c_str() + i + 1;
    while (*p >= '0' && *p <= '9') {
      char* end = nullptr;
      const long x = std::strtol(p, &end, 10);
      const long y = std::strtol(end + 1, &end, 10);
      at.emplace_back(x, y);
      p = *end == ',' ? end + 1 : end;
    }
  }
  return at;
}

TEST(CmnviewFaults, StrokesFromFarOffThePageStayOnIt) {
  const std::string huge = "666666666666666666666666666666612";
  struct Case {
    const char* name;
    std::vector<std::string> commands;  // after PLOTS, 11 , 2
  };
  const std::vector<Case> cases = {
      // Found by the fuzzer: above the page from a moved origin, and drawn.
      {"wholly above, origin moved",
       {"PLOT, 2 , 2 ,-3 ", "PLOT, 1 , 1 ,-2 ", "LINE, 2 , 0 , 0 , .1 ", " 1 , " + huge + " ", " 1.45 , 7.25 "}},
      {"wholly left", {"PLOT,-" + huge + " , 1 , 3 ", "PLOT,-1 , 1.5 , 2 "}},
      {"across the whole page", {"PLOT,-" + huge + " , 1 , 3 ", "PLOT, " + huge + " , 1.5 , 2 "}},
      {"down through the page", {"PLOT, 3 , " + huge + " , 3 ", "PLOT, 4 ,-" + huge + " , 2 "}},
      {"a text far right of the page", {"SYMBOL, 0 , " + huge + " , 1 , .5 , 180 ,FAR"}},
  };
  const long most_x = 11 * 1016;
  const long most_y = 2 * 1016;
  testkit::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines = {"PLOTS, 11 , 2 "};
    lines.insert(lines.end(), c.commands.begin(), c.commands.end());
    lines.push_back("PLOT, 0 , 0 , 999 ");
    dir.write("far.plt", test::plot_file_text(lines));
    testkit::RunOptions options;
    options.cwd = dir.path();
    const testkit::RunResult result = testkit::run_program(CMNVIEW_PATH, {"-f", "hpgl", "-o", "-", "far.plt"}, options);
    ASSERT_EQ(result.exit_code, 0) << result.err;
    for (const auto& [x, y] : pen_positions(result.out)) {
      EXPECT_TRUE(x >= 0 && x <= most_x && y >= 0 && y <= most_y) << x << "," << y << " in\n" << result.out;
    }
  }
}

TEST(CmnviewFaults, OutputsThatCannotBeWritten) {
  testkit::TempDir dir;
  const std::string plot = test::strip_plot({});
  dir.write("t.plt", plot);
  fs::create_directory(dir.file("SUB"));
  struct Case {
    const char* name;
    std::string command;  // run by the shell in the folder, "$0" the program
    std::string err;
  };
  const std::vector<Case> cases = {
      {"the output a folder", "exec \"$0\" -f svg -o SUB t.plt", "cmnview: cannot write SUB: Is a directory\n"},
      {"standard output on a full device", "exec \"$0\" -f hpgl -o - t.plt >/dev/full",
       "cmnview: cannot write the standard output\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::RunOptions options;
    options.cwd = dir.path();
    const testkit::RunResult result = testkit::run_program("/bin/sh", {"-c", c.command, CMNVIEW_PATH}, options);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"SUB", "t.plt"}));
    EXPECT_TRUE(fs::is_empty(dir.file("SUB")));
  }
}

TEST(CmnviewFaults, InterruptWhileDrawingLeavesTheOldDrawing) {
  // Thousands of long crossing strokes keep the PNG renderer busy for seconds.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> x(1, 10), y(2, 12);
  std::vector<std::string> lines = {"PLOTS, 11 , 13 ", "LINE, 8000 , 0 , 0 , .1 "};
  for (int i = 0; i < 8000; ++i) lines.push_back(test::printed_field(x(random)) + "," + test::printed_field(y(random)));
  lines.push_back("PLOT, 0 , 0 , 999 ");
  testkit::TempDir dir;
  dir.write("busy.plt", test::plot_file_text(lines));
  dir.write("busy.png", "the drawing of an earlier run");

  testkit::RunOptions options;
  options.cwd = dir.path();
  const testkit::RunResult result = testkit::run_program(
      "/bin/bash", {"-c", "(sleep 0.3; kill -INT $$) & exec \"$0\" -o busy.png busy.plt", CMNVIEW_PATH}, options);
  EXPECT_EQ(result.exit_code, 130);
  EXPECT_EQ(result.err, "cmnview: interrupted\n");
  EXPECT_EQ(testkit::read_file(dir.file("busy.png")), "the drawing of an earlier run");
  EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"busy.plt", "busy.png"}));
}

}  // namespace
}  // namespace cmnview
