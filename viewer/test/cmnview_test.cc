// cmnview end to end: the real program on plot files in a fresh folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "testkit/run_program.h"
#include "testkit/temp_dir.h"
#include "viewer/test/strip_plot_fixture.h"

namespace cmnview {
namespace {

namespace fs = std::filesystem;

const std::string kGoodPlot = test::plot_file_text(
    {"PLOTS, 4 , 3 ", "PLOT, 1 , 1 , 3 ", "PLOT, 3 , 2 , 2 ", "SYMBOL, 0 , 1 , 2 , .2 , 0 ,OK", "PLOT, 0 , 0 , 999 "});

// One run of the program in a folder of its own. An empty out_prefix demands that standard output
// be empty, not merely that any start will do, and listing is compared whole, so a stray temporary
// file fails the case.
struct RunCase {
  std::string name;
  std::string plot;  // written as t.plt unless empty
  std::vector<std::string> args;
  int exit_code;
  std::string err;                   // the whole standard error
  std::string out_prefix;            // how standard output starts
  std::vector<std::string> listing;  // the folder afterwards
};

TEST(CmnviewTest, RunsAsAUnixCommandWithClearErrors) {
  const std::string try_help = "Try 'cmnview --help' for more information.\n";
  const std::vector<RunCase> cases = {
      {"drawing named after the plot file", kGoodPlot, {"t.plt"}, 0, "", "", {"out.svg", "t.plt", "t.svg"}},
      {"format from the output's extension",
       kGoodPlot,
       {"-o", "d.pdf", "t.plt"},
       0,
       "",
       "",
       {"d.pdf", "out.svg", "t.plt"}},
      {"standard output",
       kGoodPlot,
       {"-f", "hpgl", "-o", "-", "t.plt"},
       0,
       "",
       "IN;SP1;\nPU1016,1016;\nPD3048,2032;",
       {"out.svg", "t.plt"}},
      {"a line it cannot read",
       testkit::first_lines(kGoodPlot, 2) + "PLOT, 1 , 2 , 7 \r\n",
       {"-o", "out.svg", "t.plt"},
       1,
       "t.plt:3: PLOT: pen code 7 is none of 2, 3, -2, -3, 999\n",
       "",
       {"out.svg", "t.plt"}},
      {"no closing command",
       testkit::first_lines(kGoodPlot, 2),
       {"-o", "out.svg", "t.plt"},
       0,
       "t.plt:2: warning: no closing PLOT 999; the plot file may be cut short\n",
       "",
       {"out.svg", "t.plt"}},
      {"no such plot file",
       "",
       {"none.plt"},
       1,
       "cmnview: cannot read none.plt: No such file or directory\n",
       "",
       {"out.svg"}},
      {"a folder for a plot file",
       "",
       {"-o", "x.svg", "."},
       1,
       "cmnview: cannot read .: Is a directory\n",
       "",
       {"out.svg"}},
      {"a full disk",
       kGoodPlot,
       {"-o", "/dev/full", "-f", "png", "t.plt"},
       1,
       "cmnview: cannot write /dev/full: No space left on device\n",
       "",
       {"out.svg", "t.plt"}},
      {"an output folder that does not exist",
       kGoodPlot,
       {"-o", "no/such/x.svg", "t.plt"},
       1,
       "cmnview: cannot write no/such/x.svg: No such file or directory\n",
       "",
       {"out.svg", "t.plt"}},
      {"a PNG too large",
       test::plot_file_text({"PLOTS, 9000 , 9000 ", "PLOT, 0 , 0 , 999 "}),
       {"--dpi", "100", "-o", "x.png", "t.plt"},
       1,
       "cmnview: a page of 9000 by 9000 inches at 100 dpi is too large for a PNG; give a smaller --dpi\n",
       "",
       {"out.svg", "t.plt"}},
      {"an unknown option",
       kGoodPlot,
       {"--bogus", "t.plt"},
       2,
       "cmnview: unknown option '--bogus'\n" + try_help,
       "",
       {"out.svg", "t.plt"}},
      {"an unknown encoding",
       kGoodPlot,
       {"--encoding", "utf8", "t.plt"},
       2,
       "cmnview: unknown encoding 'utf8' (cp437, cp850 or latin1)\n" + try_help,
       "",
       {"out.svg", "t.plt"}},
      {"no plot file", "", {}, 2, "cmnview: no plot file given\n" + try_help, "", {"out.svg"}},
      {"help",
       "",
       {"--help"},
       0,
       "",
       "Usage: cmnview [-o OUTPUT] [-f svg|pdf|png|hpgl] [--dpi N] [--pen-width MM]\n",
       {"out.svg"}},
      {"version", "", {"--version"}, 0, "", "cmnview " PROJECT_VERSION "\n", {"out.svg"}},
  };
  // A fresh folder for each case keeps one run's drawings out of the next one's listing.
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::TempDir dir;
    // Planted before each run, whether or not the case names out.svg, so that the failing runs
    // also prove that an existing drawing survives them. This is why out.svg stands in each
    // listing.
    const std::string old_drawing = "an older drawing";
    dir.write("out.svg", old_drawing);
    if (!c.plot.empty()) dir.write("t.plt", c.plot);
    // Running inside the folder lets the arguments be bare names, so the messages can be compared
    // word for word without the folder's path in them.
    const testkit::RunResult r = testkit::run_in(dir.path(), CMNVIEW_PATH, c.args);
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(r.err, c.err);
    // When the output is shorter than the prefix, substr returns what there is, and the comparison
    // fails instead of throwing.
    EXPECT_EQ(r.out.substr(0, c.out_prefix.size()), c.out_prefix);
    if (c.out_prefix.empty()) {
      EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(testkit::names_in(dir.path()), c.listing);
    // Only a successful run given out.svg as an argument may change it. That holds for the plot
    // without a closing command, where the warning leaves the exit code 0. The unreadable line
    // case names out.svg too but exits with 1, so there the old drawing must still be in place.
    const bool replaced = c.exit_code == 0 && std::find(c.args.begin(), c.args.end(), "out.svg") != c.args.end();
    const std::string now = testkit::read_file(dir.file("out.svg"));
    if (replaced) {
      EXPECT_EQ(now.substr(0, 5), "<?xml");
    } else {
      EXPECT_EQ(now, old_drawing);
    }
  }
}

TEST(CmnviewTest, ReadsThePlotFileFromStandardInput) {
  testkit::RunOptions options;
  options.input = kGoodPlot;
  // With - as the plot file and no -o, the drawing goes to standard output as well, since there is
  // no file name to derive one from.
  const testkit::RunResult r = testkit::run_program(CMNVIEW_PATH, {"-f", "pdf", "-"}, options);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, 5), "%PDF-");

  // The second line has one field after PLOT where three are needed. The message names <stdin> in
  // place of a file, and standard output must stay empty, so a reader further down a pipe gets no
  // half drawing.
  options.input = "PLOTS, 4 , 3 \r\nPLOT, x\r\n";
  const testkit::RunResult bad = testkit::run_program(CMNVIEW_PATH, {"-"}, options);
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_EQ(bad.err, "<stdin>:2: PLOT needs 3 fields (x, y, pen code), found 1\n");
  EXPECT_EQ(bad.out, "");
}

// C4 is a rule across in 437, a dash in 850 (same rule), A with diaeresis in Latin-1.
TEST(CmnviewTest, TheEncodingChoosesTheLettersDrawn) {
  testkit::RunOptions options;
  options.input = test::plot_file_text({"PLOTS, 4 , 3 ", "SYMBOL, 0 , 1 , 1 , .5 , 0 ,\xC4", "PLOT, 0 , 0 , 999 "});
  std::vector<std::string> drawings;
  // The first entry gives no option and so shows the default. The order matters, because the
  // checks below go by index: 0 default, 1 cp437, 2 cp850, 3 latin1.
  for (const std::vector<std::string>& encoding :
       {std::vector<std::string>{}, {"--encoding", "cp437"}, {"--encoding", "cp850"}, {"--encoding", "latin1"}}) {
    // HPGL holds text as pen strokes, so a different letter shows up as different coordinates in
    // the output.
    std::vector<std::string> args = {"-f", "hpgl", "-"};
    args.insert(args.begin(), encoding.begin(), encoding.end());
    const testkit::RunResult r = testkit::run_program(CMNVIEW_PATH, args, options);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    drawings.push_back(r.out);
  }
  EXPECT_EQ(drawings[0], drawings[1]);
  EXPECT_EQ(drawings[1], drawings[2]);
  EXPECT_NE(drawings[1], drawings[3]);
  // Being different is not enough, as an empty drawing would differ too; a PD statement shows that
  // the Latin-1 letter was drawn with the pen down.
  EXPECT_NE(drawings[3].find("PD"), std::string::npos);
}

TEST(CmnviewTest, ReplacingADrawingKeepsItsPermissions) {
  testkit::TempDir dir;
  dir.write("t.plt", kGoodPlot);
  // Without -o the drawing of t.plt is named t.svg, so the run has to replace this very file.
  const fs::path out = dir.write("t.svg", "old");
  fs::permissions(out, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const testkit::RunResult r = testkit::run_in(dir.path(), CMNVIEW_PATH, {"t.plt"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(fs::status(out).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // The new content shows that the file was replaced, so the permissions checked above are not
  // just those of an untouched old file.
  EXPECT_EQ(testkit::read_file(out).substr(0, 5), "<?xml");
}

// The largest plot the builder writes: 200 rows, 32 columns, 50 strata, in
// every format. How long it takes is measured in bench/.
TEST(CmnviewTest, RendersTheLargestPlot) {
  testkit::TempDir dir;
  // The two shapes differ only in their last two fields. Both use the same file names, so the
  // second round's runs also replace the drawings of the first.
  for (const test::StripPlotShape shape :
       {test::StripPlotShape{200, 32, 50, 8, 10}, test::StripPlotShape{200, 32, 50, 30, 20}}) {
    const fs::path plot = dir.write("big.plt", test::strip_plot(shape));
    for (const std::string extension : {"svg", "pdf", "png", "hpgl"}) {
      SCOPED_TRACE(extension);
      const fs::path out = dir.file("big." + extension);
      const testkit::RunResult r = testkit::run_program(CMNVIEW_PATH, {"-o", out.string(), plot.string()});
      EXPECT_EQ(r.exit_code, 0) << r.err;
      // Checked apart from the exit code because a warning leaves that at 0, as a missing closing
      // command does.
      EXPECT_EQ(r.err, "");
      EXPECT_GT(fs::file_size(out), 1000u);
    }
  }
}

}  // namespace
}  // namespace cmnview
