// A whole cmnplot run given its answers instead of asking for them: the same
// plot file as the dialogue writes, and the messages a caller reports.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "plotter/cmnplot_run.h"
#include "plotter/line_input.h"
#include "plotter/screen.h"
#include "testkit/communications_file.h"
#include "testkit/memory_screen.h"
#include "testkit/scripted_input.h"
#include "testkit/temp_dir.h"

namespace cmnplot {
namespace {

namespace fs = std::filesystem;

// Runs the dialogue once with scripted answers, keeps the plot file it wrote as the reference,
// then gives a table of requests to run_cmnplot_with and compares status, messages and plot file.
// A request that succeeds must give the same bytes as the dialogue, and one that fails must leave
// nothing at the plot path. That path is shared by the whole test, so it is cleared after the
// dialogue and again after each case. Otherwise a file left by an earlier run would pass for the
// result of the next.
TEST(CmnplotAnswersGiven, RunsAsTheDialogueDoesAndReportsItsMessages) {
  testkit::TempDir dir;
  const std::vector<testkit::CommunicationsRow> rows = {
      {testkit::identifier_at("CORE", 0), {"1.0E+00", "2.0E+00"}, ""},
      {testkit::identifier_at("CORE", 50), {"3.0E+00", "-1.0E+00"}, ""},
      {testkit::identifier_at("CORE", 100), {"2.0E+00", "4.0E+00"}, ""},
  };
  const std::string cmn = dir.write("IN.CMN", testkit::communications_file({"PORO", "DENS"}, rows)).string();
  const std::string strat = dir.write("IN.STR", "SAND,0,50\r\nCLAY,50,100\r\n").string();
  const std::string empty = dir.write("EMPTY.CMN", "").string();
  const std::string plot = dir.file("OUT.PLT").string();

  // What the dialogue writes for the same answers.
  std::string dialogue_plot;
  {
    testkit::MemoryScreen screen;
    testkit::ScriptedInput input({cmn, strat, plot, "8,10"});
    ASSERT_EQ(run_cmnplot(screen, input), kExitDone);
    dialogue_plot = testkit::read_file(plot);
    fs::remove(plot);
  }

  struct Case {
    const char* name;
    PlotRunRequest request;
    int status;
    std::vector<std::string> messages;
    bool plot_written;
  };
  // The sizes 8.0f and 10.0f stand for the dialogue's answer "8,10"; a successful case with other
  // sizes could not match dialogue_plot.
  const Case cases[] = {
      {"a whole run", {cmn, strat, 8.0f, 10.0f, plot, ""}, kExitDone, {}, true},
      {"an empty communications file", {empty, "", 8.0f, 10.0f, plot, ""}, kExitFailed, {"ERROR END"}, false},
      {"a page size not above 0", {cmn, "", 8.0f, 0.0f, plot, ""}, kExitFailed, {"BOTH MUST BE POSITIVE"}, false},
      {"a missing communications file",
       {cmn + "X", "", 8.0f, 10.0f, plot, ""},
       kExitFailed,
       {"File not found opening communications file " + cmn + "X"},
       false},
      {"the plot file named like the strat file",
       {cmn, strat, 8.0f, 10.0f, strat, ""},
       kExitFailed,
       {"File already open in plot file " + strat},
       false},
      // Names not absolute are opened in the folder given and named as given.
      {"names taken in a folder", {cmn, "IN.STR", 8.0f, 10.0f, "OUT.PLT", dir.path().string()}, kExitDone, {}, true},
      {"a missing file in the folder",
       {"NONE.CMN", "", 8.0f, 10.0f, "OUT.PLT", dir.path().string()},
       kExitFailed,
       {"File not found opening communications file NONE.CMN"},
       false},
      {"the plot file named like the strat file in the folder",
       {cmn, "IN.STR", 8.0f, 10.0f, "IN.STR", dir.path().string()},
       kExitFailed,
       {"File already open in plot file IN.STR"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PlotRunOutcome outcome = run_cmnplot_with(c.request);
    EXPECT_EQ(outcome.status, c.status);
    // The whole list is compared, so an extra message fails a case as surely as a missing one, and
    // a successful run must report none.
    EXPECT_EQ(outcome.messages, c.messages);
    EXPECT_EQ(fs::exists(plot), c.plot_written);
    if (c.plot_written) {
      EXPECT_EQ(testkit::read_file(plot), dialogue_plot);
    }
    // Removing a path that does not exist is no error for fs::remove, so cases that wrote nothing
    // need no check here.
    fs::remove(plot);
  }
  // Two cases name this file as the plot file. Their status and message alone would not show
  // whether it had been emptied before the refusal.
  EXPECT_EQ(testkit::read_file(strat), "SAND,0,50\r\nCLAY,50,100\r\n");
}

}  // namespace
}  // namespace cmnplot
