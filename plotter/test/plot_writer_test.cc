// The plot command writer: the exact characters of every command, the
// opening, the end-of-file mark and every way the writer stops.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/stop_signals.h"
#include "common/unique_fd.h"
#include "plotter/file_name.h"
#include "plotter/plot_writer.h"
#include "plotter/stop.h"
#include "testkit/file_size_limit.h"
#include "testkit/temp_dir.h"

namespace cmnplot {
namespace {

namespace fs = std::filesystem;

// The 17 bytes that PLOTS writes for an 11 by 13 page. A number that is not negative has a blank
// in place of its sign, and one more blank follows each number.
const std::string kPlots = "PLOTS, 11 , 13 \r\n";

// Runs f and returns the message of the Stop it throws. Only Stop is caught, so another exception
// still fails the test. The fixed text for a normal return lets one comparison cover both
// outcomes, as the input-file test does when it expects no stop.
std::string stop_message(const std::function<void()>& f) {
  try {
    f();
  } catch (const Stop& stop) {
    return stop.message();
  }
  return "(no stop)";
}

// The line a stop has the run show before its own.
std::string shown_before(const std::function<void()>& f) {
  try {
    f();
  } catch (const Stop& stop) {
    return stop.shown_before();
  }
  // Differs from the empty string, which is what a stop with nothing to show before it gives.
  return "(no stop)";
}

// A writer on P.PLT in `dir` that has written the PLOTS line of an 11 by 13 page.
std::unique_ptr<PlotWriter> opened_writer(const testkit::TempDir& dir) {
  // The caller owns the writer and has to let it go before reading the file, because the
  // destructor may still have the end mark to write. The tests do this with an inner block.
  auto writer = std::make_unique<PlotWriter>(dir.file("P.PLT").string());
  writer->plots(11.0f, 13.0f);
  return writer;
}

// Each case writes one small piece after the PLOTS line, in a folder of its own, and the whole
// file is compared. A stray byte before, inside or after the command therefore fails the case, as
// does a missing end mark.
TEST(PlotWriter, WritesEachCommandLayout) {
  struct Case {
    const char* name;
    std::function<void(PlotWriter&)> write;
    std::string lines;
  };
  // Captured by reference in the case without points, so it has to outlive the table. An empty
  // line still writes its header, with a count of 0 and no point lines after it.
  const std::vector<float> none;
  const Case cases[] = {
      {"PLOT at the origin", [](PlotWriter& w) { w.plot(0.0f, 0.0f, 3); }, "PLOT, 0 , 0 , 3 \r\n"},
      {"PLOT negative", [](PlotWriter& w) { w.plot(10.5f, -2.0f, 2); }, "PLOT, 10.5 ,-2 , 2 \r\n"},
      {"PLOT exponent layout", [](PlotWriter& w) { w.plot(12345678.0f, 0.0f, 2); }, "PLOT, 1.234568E+07 , 0 , 2 \r\n"},
      {"PLOT closing", [](PlotWriter& w) { w.plot(0.0f, 0.0f, 999); }, "PLOT, 0 , 0 , 999 \r\n"},
      {"SYMBOL title", [](PlotWriter& w) { w.symbol(4.5f, 0.25f, 0.25f, 0.0f, "DATA.CMN"); },
       "SYMBOL, 0 , 4.5 , .25 , .25 , 0 ,DATA.CMN\r\n"},
      {"SYMBOL up the page", [](PlotWriter& w) { w.symbol(1.55f, 11.1f, 0.1f, 90.0f, "DEPTH"); },
       "SYMBOL, 0 , 1.55 , 11.1 , .1 , 90 ,DEPTH\r\n"},
      {"SYMBOL empty text", [](PlotWriter& w) { w.symbol(0.0f, 0.0f, 0.0f, 0.0f, ""); },
       "SYMBOL, 0 , 0 , 0 , 0 , 0 ,\r\n"},
      {"SYMBOL text with commas", [](PlotWriter& w) { w.symbol(0.0f, 0.0f, 0.0f, 0.0f, "A,B ,"); },
       "SYMBOL, 0 , 0 , 0 , 0 , 0 ,A,B ,\r\n"},
      // Line ends and the end mark inside a text would cut the command in
      // two or end the file there.
      {"SYMBOL text with line ends and the end mark",
       [](PlotWriter& w) {
         // The literal is split after \x1A because a hex escape takes in every hex digit that
         // follows, and C is one. Each of the four control characters becomes one blank: CR and LF
         // give the two between A and B, and the marks give the one after B and the one at the
         // end.
         w.symbol(0.0f, 0.0f, 0.0f, 0.0f,
                  "A\r\nB\x1A"
                  "C\x1A");
       },
       "SYMBOL, 0 , 0 , 0 , 0 , 0 ,A  B C \r\n"},
      {"SYMBOL code form", [](PlotWriter& w) { w.symbol_marker(-1, 1.0f, 2.0f, 0.5f, 7, 45.0f); },
       "SYMBOL,-1 , 1 , 2 , .5 , 7 , 45 \r\n"},
      {"NUMBER", [](PlotWriter& w) { w.number(1.0f, 2.0f, 0.1f, -3.25f, 0.0f, 2); },
       "NUMBER, 1 , 2 , .1 ,-3.25 , 0 , 2 \r\n"},
      {"LINE of two points",
       [](PlotWriter& w) {
         const float x[] = {1.0f, 1.45f};
         const float y[] = {12.0f, 7.25f};
         w.line(x, y, 0.1f);
       },
       "LINE, 2 , 0 , 0 , .1 \r\n 1 , 12 \r\n 1.45 , 7.25 \r\n"},
      {"LINE with an option, its symbol code kept from the record",
       [](PlotWriter& w) {
         // Leaves -3 behind as the symbol code. The call to line has no argument for a code, so
         // the -3 that follows option 4 in the expected LINE can only come from here.
         w.symbol_marker(-1, 0.0f, 0.0f, 0.0f, -3, 0.0f);
         const float x[] = {-0.5f};
         const float y[] = {0.0f};
         w.line(x, y, 0.0f, 4);
       },
       "SYMBOL,-1 , 0 , 0 , 0 ,-3 , 0 \r\nLINE, 1 , 4 ,-3 , 0 \r\n-.5 , 0 \r\n"},
      {"LINE without points", [&](PlotWriter& w) { w.line(none, none, 0.0f); }, "LINE, 0 , 0 , 0 , 0 \r\n"},
      {"FACTOR", [](PlotWriter& w) { w.factor(0.5f); }, "FACTOR, .5 \r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::TempDir dir;
    {
      auto writer = opened_writer(dir);
      c.write(*writer);
      writer->close();
    }
    EXPECT_EQ(testkit::read_file(dir.file("P.PLT")), kPlots + c.lines + "\x1A");
  }
}

TEST(PlotWriter, ACommandCodeWritesFromTheValuesTheCallsLeft) {
  testkit::TempDir dir;
  {
    auto writer = opened_writer(dir);
    writer->plot(3.0f, 4.0f, 2);
    // The code form takes no values of its own. Code 2 repeats the PLOT, 3 the SYMBOL with its
    // text, 5 the LINE with its points, and 1 the PLOTS line.
    writer->write_plot_command(2);
    writer->symbol(3.0f, 5.5f, 0.1f, 90.0f, "A");
    writer->write_plot_command(3);
    const float x[] = {1.0f};
    const float y[] = {2.0f};
    writer->line(x, y, 0.1f);
    writer->write_plot_command(5);
    writer->write_plot_command(2);  // the point of the PLOT before
    writer->write_plot_command(1);  // the page again, in the file already open
    writer->close();
  }
  // The last PLOT shows that commands share their position: the SYMBOL call replaced the y of 4
  // with 5.5, so code 2 now writes 3, 5.5 and the pen value 2. The point 1, 2 of the LINE did not
  // touch it.
  EXPECT_EQ(testkit::read_file(dir.file("P.PLT")),
            kPlots + "PLOT, 3 , 4 , 2 \r\nPLOT, 3 , 4 , 2 \r\n" +
                "SYMBOL, 0 , 3 , 5.5 , .1 , 90 ,A\r\nSYMBOL, 0 , 3 , 5.5 , .1 , 90 ,A\r\n" +
                "LINE, 1 , 0 , 0 , .1 \r\n 1 , 2 \r\nLINE, 1 , 0 , 0 , .1 \r\n 1 , 2 \r\n" + "PLOT, 3 , 5.5 , 2 \r\n" +
                kPlots + "\x1A");
}

// Every column's line shares the rows' y values with the line before; a line
// whose y values differ, or that has more or fewer points, writes its own.
TEST(PlotWriter, EachLineWritesTheYValuesItHolds) {
  struct Line {
    std::vector<float> x;
    std::vector<float> y;
    std::string text;
  };
  // All four go through one writer, so anything wrongly kept from the preceding line would show.
  // The second shares only its first y, 12, with the line before and has one point more, the third
  // has one fewer, and the fourth repeats the y values of the third exactly.
  const std::vector<Line> lines = {
      {{1.0f, 2.0f}, {12.0f, 7.25f}, "LINE, 2 , 0 , 0 , .1 \r\n 1 , 12 \r\n 2 , 7.25 \r\n"},
      {{3.0f, 4.0f, 5.0f}, {12.0f, 7.5f, 1.0f}, "LINE, 3 , 0 , 0 , .1 \r\n 3 , 12 \r\n 4 , 7.5 \r\n 5 , 1 \r\n"},
      {{6.0f, 7.0f}, {7.25f, 7.25f}, "LINE, 2 , 0 , 0 , .1 \r\n 6 , 7.25 \r\n 7 , 7.25 \r\n"},
      {{8.0f, 9.0f}, {7.25f, 7.25f}, "LINE, 2 , 0 , 0 , .1 \r\n 8 , 7.25 \r\n 9 , 7.25 \r\n"},
  };
  testkit::TempDir dir;
  std::string expected = kPlots;
  {
    auto writer = opened_writer(dir);
    for (const Line& line : lines) {
      writer->line(line.x, line.y, 0.1f);
      expected += line.text;
    }
    writer->close();
  }
  EXPECT_EQ(testkit::read_file(dir.file("P.PLT")), expected + "\x1A");
}

TEST(PlotWriter, OpeningReplacesTheFileAndTheMarkIsWrittenOnce) {
  testkit::TempDir dir;
  // Far longer than the 18 bytes of the new plot, so old content left behind would show up at the
  // end of the file.
  dir.write("OLD.PLT", std::string(300, 'x'));
  const fs::path other = dir.write("OTHER", "keep me");
  fs::create_symlink(other, dir.file("LINK.PLT"));

  struct Case {
    const char* name;
    std::function<void(PlotWriter&)> end;
  };
  const Case ends[] = {
      {"close", [](PlotWriter& w) { w.close(); }},
      {"close twice",
       [](PlotWriter& w) {
         w.close();
         w.close();
       }},
      {"destructor only", [](PlotWriter&) {}},
  };
  // The files carry over from one ending to the next. The first ending meets the long old file or
  // the link; the later two replace the plot that the ending before them left.
  for (const char* name : {"OLD.PLT", "LINK.PLT"}) {
    for (const auto& end : ends) {
      SCOPED_TRACE(std::string(name) + ", " + end.name);
      {
        PlotWriter writer(dir.file(name).string());
        // The constructor only takes the name; the file is opened by plots.
        EXPECT_FALSE(writer.is_open());
        writer.plots(11.0f, 13.0f);
        EXPECT_TRUE(writer.is_open());
        // The writer's destructor runs after this in each case, so it has to write the mark when
        // close was not called and must not add another when it was.
        end.end(writer);
      }
      EXPECT_EQ(testkit::read_file(dir.file(name)), kPlots + "\x1A");
    }
  }
  // The link was replaced, not written through.
  EXPECT_FALSE(fs::is_symlink(dir.file("LINK.PLT")));
  EXPECT_EQ(testkit::read_file(other), "keep me");
}

TEST(PlotWriter, NeverOpenedLeavesTheFileAlone) {
  testkit::TempDir dir;
  dir.write("OLD.PLT", "old");
  {
    PlotWriter writer(dir.file("OLD.PLT").string());
    // Closing a writer that never opened its file does nothing: no stop, no mark, no new file.
    writer.close();
  }
  { const PlotWriter never_opened(dir.file("NEW.PLT").string()); }
  {
    // A command before PLOTS has no file to go to.
    PlotWriter writer(dir.file("NEW.PLT").string());
    EXPECT_EQ(stop_message([&] { writer.plot(1.0f, 1.0f, 3); }), "Bad file number");
  }
  EXPECT_EQ(testkit::read_file(dir.file("OLD.PLT")), "old");
  EXPECT_FALSE(fs::exists(dir.file("NEW.PLT")));
}

TEST(PlotWriter, StopsOnNamesThatCannotBeCreated) {
  testkit::TempDir dir;
  fs::create_directory(dir.file("SUB"));
  const std::string d = dir.path().string() + "/";
  struct Case {
    std::string name;
    const char* message;
  };
  // Two kinds of failure are told apart. A name that is malformed, ends in a folder or is too long
  // gives "Bad file name"; a well-formed name that cannot be created, because its folder is
  // missing or a folder already has that name, gives "Too many files".
  const Case cases[] = {
      {"", "Bad file name"},
      {d + "SUB/", "Bad file name"},
      {d + "SUB\\", "Bad file name"},  // the backslash separates folders too
      {d + ".", "Bad file name"},
      {d + "SUB/..", "Bad file name"},
      {d + "A\x01"
           "B.PLT",
       "Bad file name"},
      {d + "A\x7F"
           "B.PLT",
       "Bad file name"},
      {d + std::string(300, 'N'), "Bad file name"},
      {d + "NOWHERE/P.PLT", "Too many files"},
      {d + "SUB", "Too many files"},  // a folder is not deleted and not a file
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PlotWriter writer(c.name);
    EXPECT_EQ(stop_message([&] { writer.plots(11.0f, 13.0f); }), c.message);
    EXPECT_FALSE(writer.is_open());
  }
  EXPECT_TRUE(fs::is_directory(dir.file("SUB")));
  EXPECT_TRUE(fs::is_empty(dir.file("SUB")));
  // SUB is the one entry left, so no failed opening left a partial or temporary file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(PlotWriter, BackslashNamesOpenTheHostPath) {
  testkit::TempDir dir;
  fs::create_directory(dir.file("SUB"));
  {
    PlotWriter writer(dir.path().string() + "\\SUB\\P.PLT");
    // Code 1 opens the file by itself when plots was never called, and the page size is then still
    // 0 by 0. The destructor writes the mark.
    writer.write_plot_command(1);
  }
  EXPECT_EQ(testkit::read_file(dir.file("SUB/P.PLT")), "PLOTS, 0 , 0 \r\n\x1A");
}

TEST(PlotWriter, CodesOutsideTheSetWriteNothingAndStop) {
  struct Case {
    int code;
    const char* message;
    const char* shown_before;
  };
  // Unknown codes from 0 to 255 stop with "STOP" and show "ERROR" first. Codes outside that range,
  // tried at -1 and 256, stop with a different message and show nothing before it.
  const Case cases[] = {
      {0, "STOP", "ERROR"},
      {7, "STOP", "ERROR"},
      {255, "STOP", "ERROR"},
      {-1, "Illegal function call", ""},
      {256, "Illegal function call", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    testkit::TempDir dir;
    {
      PlotWriter writer(dir.file("P.PLT").string());
      writer.plots(11.0f, 13.0f);
      // The command runs twice, once for each text of the stop. The second call has to stop the
      // same way, so a caught stop must leave the writer in working order.
      EXPECT_EQ(stop_message([&] { writer.write_plot_command(c.code); }), c.message);
      EXPECT_EQ(shown_before([&] { writer.write_plot_command(c.code); }), c.shown_before);
    }
    EXPECT_EQ(testkit::read_file(dir.file("P.PLT")), kPlots + "\x1A");
  }
}

// The number text itself has words for these values, such as " INF", so it is the writer that has
// to refuse them. Infinity and NaN both stop with "Overflow", and the file keeps only what came
// before the command.
TEST(PlotWriter, ANumberThatIsNotFiniteStopsBeforeItsCommand) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    std::function<void(PlotWriter&)> write;
  };
  const Case cases[] = {
      {"PLOT y", [&](PlotWriter& w) { w.plot(0.0f, -inf, 2); }},
      {"SYMBOL x", [&](PlotWriter& w) { w.symbol(nan, 0.0f, 0.1f, 0.0f, "A"); }},
      {"LINE last point",
       [&](PlotWriter& w) {
         // Only the last of three points is bad. All the points have to be checked before the LINE
         // header goes out, or the file would hold a header and two points of an unfinished
         // command.
         const float x[] = {0.0f, 0.0f, 0.0f};
         const float y[] = {0.0f, 0.0f, nan};
         w.line(x, y, 0.1f);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::TempDir dir;
    {
      auto writer = opened_writer(dir);
      EXPECT_EQ(stop_message([&] { c.write(*writer); }), "Overflow");
    }
    EXPECT_EQ(testkit::read_file(dir.file("P.PLT")), kPlots + "\x1A");
  }
}

TEST(PlotWriter, DiskFullKeepsExactlyTheCompleteLines) {
  // The PLOTS line is 17 bytes, each PLOT line 22; the buffer holds 65536.
  struct Case {
    const char* name;
    int plot_commands;
    rlim_t limit;
    int plot_lines_kept;
    bool stops_at_close;
  };
  // With a limit of 100, the PLOTS line and three PLOT lines take 17 + 66 = 83 bytes; a fourth
  // would reach 105, so it is dropped whole. With 100000, 4544 lines end at 99985. Ten commands
  // come to 237 bytes and stay in the buffer until close, while 8000 overflow it and fail during
  // plot.
  const Case cases[] = {
      {"at the closing, mid-line", 10, 100, 3, true},
      {"at the closing, exactly at a line end", 10, 17 + 22 * 4, 4, true},
      {"only the mark does not fit", 10, 17 + 22 * 10, 10, true},
      {"while writing, mid-line", 8000, 100000, 4544, false},
      {"while writing, exactly at a line end", 8000, 17 + 22 * 4000, 4000, false},
  };
  cmn::install_stop_handlers();  // the limit then fails the write instead of killing the test
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::TempDir dir;
    std::string message;
    bool stopped_at_close = false;
    {
      // Declared before the writer, so the writer is destroyed first, with the limit object still
      // alive.
      testkit::FileSizeLimit limit(c.limit);
      PlotWriter writer(dir.file("P.PLT").string());
      try {
        writer.plots(11.0f, 13.0f);
        for (int i = 0; i < c.plot_commands; ++i) writer.plot(1.5f, 2.5f, 2);
        // Stays true only if close throws, which tells a stop at the closing from one during plots
        // or plot.
        stopped_at_close = true;
        writer.close();
        stopped_at_close = false;
      } catch (const Stop& stop) {
        message = stop.message();
      }
    }
    EXPECT_EQ(message, "Disk full");
    EXPECT_EQ(stopped_at_close, c.stops_at_close);
    std::string expected = kPlots;
    for (int i = 0; i < c.plot_lines_kept; ++i) expected += "PLOT, 1.5 , 2.5 , 2 \r\n";
    // No end mark is expected here: after a full disk the file ends with its last complete line.
    EXPECT_EQ(testkit::read_file(dir.file("P.PLT")), expected);
  }
}

TEST(PlotWriter, AStopRequestStillClosesARegularFileWhole) {
  // Ctrl-C came before the closing: a regular file never waits, so its last
  // lines and its mark are written all the same.
  cmn::install_stop_handlers();
  // Clears the request however the test ends, including an early return from the ASSERT below, so
  // that later tests do not start with a stop pending. Being declared first, it is destroyed after
  // the writer.
  struct ForgetTheRequest {
    ~ForgetTheRequest() { cmn::clear_stop_request(); }
  } forget;
  testkit::TempDir dir;
  {
    PlotWriter writer(dir.file("P.PLT").string());
    writer.plots(11.0f, 13.0f);
    ::raise(SIGINT);
    // raise returns only after the handler has run, so the request is certain to be set before the
    // last command and the closing.
    ASSERT_TRUE(cmn::stop_requested());
    writer.plot(0.0f, 0.0f, 3);
    writer.close();
  }
  EXPECT_EQ(testkit::read_file(dir.file("P.PLT")), kPlots + "PLOT, 0 , 0 , 3 \r\n\x1A");
}

TEST(PlotWriter, RefusesToReplaceAFileTheRunReads) {
  testkit::TempDir dir;
  const fs::path input = dir.write("CORE.STR", "SAND,0,50\r\n");
  fs::create_symlink(input, dir.file("LINK.PLT"));
  fs::create_hard_link(input, dir.file("HARD.PLT"));
  // The link is made before its target exists, which a symbolic link allows; the next line creates
  // the target.
  fs::create_symlink(dir.file("LINKED.STR"), dir.file("TO.STR"));  // the input reached through a link
  dir.write("LINKED.STR", "CLAY,0,5\r\n");
  fs::create_directory(dir.file("SUB"));
  // HERE leads back to the folder it lies in, so HERE/MISSING.STR and MISSING.STR name the same
  // place although neither exists to be compared as a file.
  fs::create_directory_symlink(dir.path(), dir.file("HERE"));
  const std::string d = dir.path().string() + "/";
  struct Case {
    const char* name;
    std::string input;
    std::string plot;
    bool refused;
  };
  const Case cases[] = {
      {"the same name", d + "CORE.STR", d + "CORE.STR", true},
      {"the same name spelt otherwise", d + "CORE.STR", d + "./SUB/../CORE.STR", true},
      {"the same name typed the old way", d + "CORE.STR", d + ".\\CORE.STR", true},
      {"a link to the input", d + "CORE.STR", d + "LINK.PLT", true},
      {"a hard link to the input", d + "CORE.STR", d + "HARD.PLT", true},
      {"the file an input link reaches", d + "TO.STR", d + "LINKED.STR", true},
      {"an input that does not exist yet", d + "MISSING.STR", d + "MISSING.STR", true},
      {"an input that does not exist yet, through a folder link", d + "MISSING.STR", d + "HERE/MISSING.STR", true},
      {"another file", d + "CORE.STR", d + "OTHER.PLT", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken before the run and compared afterwards: a refusal must neither remove a file that was
    // there nor create one that was not. The name is converted first because one case uses a
    // backslash.
    const bool existed = fs::exists(host_file_name(c.plot));
    {
      PlotWriter writer(c.plot);
      // The input that matters is registered between two others, so remembering only the first or
      // only the last would miss it. All are given before plots, where the check takes place.
      writer.keep_input(d + "UNRELATED.CMN");
      writer.keep_input(c.input);
      writer.keep_input("");  // no strat file named
      EXPECT_EQ(stop_message([&] { writer.plots(11.0f, 13.0f); }), c.refused ? "File already open" : "(no stop)");
      EXPECT_EQ(writer.is_open(), !c.refused);
    }
    if (c.refused) {
      EXPECT_EQ(fs::exists(host_file_name(c.plot)), existed);
    }
  }
  EXPECT_EQ(testkit::read_file(input), "SAND,0,50\r\n");
  EXPECT_EQ(testkit::read_file(dir.file("LINKED.STR")), "CLAY,0,5\r\n");
  // The refusal comes before any replacing, so the link itself is still in place.
  EXPECT_TRUE(fs::is_symlink(dir.file("LINK.PLT")));
  EXPECT_EQ(testkit::read_file(dir.file("OTHER.PLT")), kPlots + "\x1A");
}

TEST(PlotWriter, WhatANameReachesDecidesWhetherItIsReplaced) {
  // Devices and FIFOs are written in place, through any link; a regular file
  // reached through a link is replaced by a new file under the link's name.
  testkit::TempDir dir;
  ASSERT_EQ(::mkfifo(dir.file("FIFO").c_str(), 0600), 0);
  fs::create_symlink("/dev/null", dir.file("PLOTTER"));
  fs::create_symlink(dir.file("FIFO"), dir.file("PIPE.PLT"));
  // Opened before any writer, because opening a FIFO for writing needs a reader at the other end.
  // O_NONBLOCK lets this open return with no writer there yet, and holding the descriptor keeps
  // the bytes of one writer until the next has finished.
  const cmn::UniqueFd reader(::open(dir.file("FIFO").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  ASSERT_TRUE(reader);
  for (const char* name : {"PLOTTER", "PIPE.PLT", "FIFO"}) {
    SCOPED_TRACE(name);
    {
      PlotWriter writer(dir.file(name).string());
      writer.plots(11.0f, 13.0f);
      writer.close();
    }
    EXPECT_EQ(fs::is_symlink(dir.file(name)), std::string(name) != "FIFO");
  }
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_TRUE(fs::is_fifo(dir.file("FIFO")));
  char got[256];
  // Both plots that reach the FIFO, through PIPE.PLT and directly, are 18 bytes each, so one read
  // takes all 36. The PLOTTER output went to /dev/null. A failed read returns -1, which is turned
  // into an empty string instead of a huge length.
  const ssize_t n = ::read(reader.get(), got, sizeof got);
  EXPECT_EQ(std::string(got, n > 0 ? static_cast<std::size_t>(n) : 0), kPlots + "\x1A" + kPlots + "\x1A");
}

}  // namespace
}  // namespace cmnplot
