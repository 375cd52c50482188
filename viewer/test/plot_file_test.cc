#include "viewer/plot_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cmnview {
namespace {

// Must stay a single line with its line end, or the line numbers expected below shift.
const std::string kPage = "PLOTS, 11 , 13 \r\n";
// The \x1a must stay the last character: tests that append text after the closing command drop it
// with substr(0, size - 1).
const std::string kEnd = "PLOT, 0 , 0 , 999 \r\n\x1a";

struct GoodLine {
  std::string lines;  // one command, stands at line 2 of the file
  Command expected;
};

TEST(PlotFileTest, ReadsEachCommandLayout) {
  // Numbers too small for a double, such as 1E-400, read as zero and are no error. A SYMBOL with
  // count -1 becomes a symbol code; counts 0 and 3 both give text, taken as it stands after the
  // sixth comma, so further commas and blanks belong to it. A LINE with count 0 or -3 has no
  // points, and a blank line between points is skipped.
  const std::vector<GoodLine> cases = {
      {"PLOT, 10.5 ,-2 , 2 ", PlotCommand{{10.5, -2}, 2}},
      {"PLOT, 1.234568E+07 , 1E-07 , 3 ", PlotCommand{{12345680, 1e-7}, 3}},
      {"PLOT,.5,-.25,-3", PlotCommand{{0.5, -0.25}, -3}},
      {"  plot ,\t1\t,  +2 ,  -2  ", PlotCommand{{1, 2}, -2}},
      {"PLOT, 1 , 2 , 3.0 ", PlotCommand{{1, 2}, 3}},
      {"PLOT, 00012.500 ,-1E-400 , 2 ", PlotCommand{{12.5, -0.0}, 2}},
      {"PLOT, 8.7 , 1e2 , 2 ", PlotCommand{{8.7, 100}, 2}},
      {"PLOT, 1E-18446744073709551615 , 2 , 2 ", PlotCommand{{0, 2}, 2}},
      {"SYMBOL, 0 , 4.5 , .25 , .25 , 0 ,DATA.CMN", SymbolTextCommand{{4.5, 0.25}, 0.25, 0, "DATA.CMN"}},
      {"SYMBOL, 0 , .5 , 11.95 , .1 , 0 , 100-", SymbolTextCommand{{0.5, 11.95}, 0.1, 0, " 100-"}},
      {"SYMBOL, 0 , 1 , 2 , .1 , 90 ,A,B, C ", SymbolTextCommand{{1, 2}, 0.1, 90, "A,B, C "}},
      {"SYMBOL, 0 , 1 , 2 , .1 , 0 ,", SymbolTextCommand{{1, 2}, 0.1, 0, ""}},
      {"SYMBOL, 3 , 1 , 2 , .1 , 0 ,ABC", SymbolTextCommand{{1, 2}, 0.1, 0, "ABC"}},
      {"SYMBOL,-1 , 1 , 2 , .2 , 5 , 45 ", SymbolCodeCommand{{1, 2}, 0.2, 5, 45}},
      {"NUMBER, 1 , 2 , .1 , 3.14159 , 0 , 2 ", NumberCommand{{1, 2}, 0.1, 3.14159, 0, 2}},
      {"FACTOR, .5 ", FactorCommand{0.5}},
      {"LINE, 2 , 0 , 0 , .1 \r\n 1 , 12 \r\n 1.45 , 7.25 ", LineCommand{0, 0, 0.1, {{1, 12}, {1.45, 7.25}}}},
      {"LINE, 2 , 1 , 4 , .1 \r\n 1 , 12 \r\n\r\n 2 , 3 ", LineCommand{1, 4, 0.1, {{1, 12}, {2, 3}}}},
      {"LINE, 0 , 0 , 0 , .1 ", LineCommand{0, 0, 0.1, {}}},
      {"LINE,-3 , 0 , 0 , .1 ", LineCommand{0, 0, 0.1, {}}},
      {"SYMBOL, 0 , 1 , 2 , .1 , 0 ," + std::string(kLongestText, 'W'),
       SymbolTextCommand{{1, 2}, 0.1, 0, std::string(kLongestText, 'W')}},
  };
  for (const GoodLine& c : cases) {
    SCOPED_TRACE(c.lines);
    const PlotFile plot = parse_plot_file(kPage + c.lines + "\r\n" + kEnd, "t.plt");
    // PLOTS, the command under test and the closing PLOT 999. A LINE counts once, since its points
    // are part of it, and its line number is that of the word LINE, not of its last point.
    ASSERT_EQ(plot.commands.size(), 3u);
    EXPECT_EQ(plot.commands[1].line, 2);
    EXPECT_TRUE(plot.commands[1].command == c.expected);
    EXPECT_TRUE(plot.closed);
    EXPECT_TRUE(plot.warnings.empty());
  }
}

// Unlike a GoodLine, `text` is the whole file, so that a case can also leave out the page size or
// the end. `message` is the complete error text, position included.
struct BadFile {
  std::string text;
  std::string message;
};

std::string with_page(const std::string& lines) { return kPage + lines + "\r\n" + kEnd; }

TEST(PlotFileTest, NamesTheLineItCannotRead) {
  // The limit on numbers is tighter than the range of a double: 1E+40 would fit one and is still
  // refused. An unreadable point is reported at its own line (4 for the PLOT found inside a LINE),
  // but a file that ends among the points is reported at the line of the LINE itself (3).
  const std::vector<BadFile> cases = {
      {with_page("PLOT, 1 , 2 "), "t.plt:2: PLOT needs 3 fields (x, y, pen code), found 2"},
      {with_page("PLOT, 1 , 2 , 3 , 4 "), "t.plt:2: PLOT needs 3 fields (x, y, pen code), found 4"},
      {with_page("PLOT, 1 , x , 3 "), "t.plt:2: PLOT: the y 'x' is not a number"},
      {with_page("PLOT, 1.2.3 , 2 , 3 "), "t.plt:2: PLOT: the x '1.2.3' is not a number"},
      {with_page("PLOT, 1E , 2 , 3 "), "t.plt:2: PLOT: the x '1E' is not a number"},
      {with_page("PLOT, inf , 2 , 3 "), "t.plt:2: PLOT: the x 'inf' is not a number"},
      {with_page("PLOT, , 2 , 3 "), "t.plt:2: PLOT: the x '' is not a number"},
      {with_page("PLOT, 1E+40 , 2 , 3 "), "t.plt:2: PLOT: the x '1E+40' is too large"},
      {with_page("PLOT, 1 ,-1E+999 , 3 "), "t.plt:2: PLOT: the y '-1E+999' is too large"},
      // Not taken modulo 2^64, which would make it 10.
      {with_page("PLOT, 1E18446744073709551617 , 2 , 3 "),
       "t.plt:2: PLOT: the x '1E18446744073709551617' is too large"},
      {with_page("PLOT, 1D5 , 2 , 3 "), "t.plt:2: PLOT: the x '1D5' is not a number"},
      {with_page("PLOT, 1 2 , 2 , 3 "), "t.plt:2: PLOT: the x '1 2' is not a number"},
      {with_page("PLOT, 1 , 2 , 5 "), "t.plt:2: PLOT: pen code 5 is none of 2, 3, -2, -3, 999"},
      {with_page("PLOT, 1 , 2 , 2.5 "), "t.plt:2: PLOT: the pen code '2.5' is not a whole number"},
      {with_page("PLOT 1 , 2 , 3 "), "t.plt:2: expected ',' after PLOT"},
      {with_page("PLOTTER, 1 "),
       "t.plt:2: expected a command (PLOTS, PLOT, SYMBOL, NUMBER, LINE or FACTOR), "
       "found 'PLOTTER, 1'"},
      {with_page(" 1 , 2 "),
       "t.plt:2: expected a command (PLOTS, PLOT, SYMBOL, NUMBER, LINE or FACTOR), "
       "found '1 , 2'"},
      {with_page("SYMBOL, 0 , 1 , 2 , .1 "),
       "t.plt:2: SYMBOL needs count, x, y, height, angle and then its "
       "text, found 4 fields"},
      {with_page("SYMBOL,-1 , 1 , 2 , .1 , 14 , 0 "), "t.plt:2: SYMBOL: symbol code 14 is outside 0 to 13"},
      {with_page("LINE, 2 , 3 , -1 , .1 \r\n 1 , 2 \r\n 3 , 4 "), "t.plt:2: LINE: symbol code -1 is outside 0 to 13"},
      {with_page("NUMBER, 1 , 2 , .1 , 5 , 0 "),
       "t.plt:2: NUMBER needs 6 fields (x, y, height, value, angle, decimals), found 5"},
      {with_page("FACTOR, 0 "), "t.plt:2: FACTOR: the factor 0 is not above 0"},
      {with_page("SYMBOL, 0 , 1 , 2 , .1 , 0 ," + std::string(kLongestText + 1, 'W')),
       "t.plt:2: SYMBOL: the text of 1025 characters is longer than the 1024 cmnview draws"},
      {with_page("PLOTS, 5 , 5 "), "t.plt:2: PLOTS given a second time (first at line 1)"},
      {with_page("LINE, 3 , 0 , 0 , .1 \r\n 1 , 2 \r\nPLOT, 0 , 0 , 3 "),
       "t.plt:4: point 2 of the 3 of the LINE at line 2 must be 'x , y', found 'PLOT, 0 , 0 , 3'"},
      {kPage + "PLOT, 1 , 1 , 3 \r\nLINE, 2 , 0 , 0 , .1 \r\n 1 , 2 \r\n",
       "t.plt:3: the file ends after 1 of the 2 points of this LINE"},
      {"", "t.plt:1: no plot commands in this file"},
      {"\r\n\r\n\x1a", "t.plt:2: no plot commands in this file"},
      {"PLOT, 0 , 0 , 3 \r\n" + kEnd, "t.plt:1: the plot file must start with PLOTS (the page size), found PLOT"},
      {"PLOTS, 0 , 13 \r\n" + kEnd, "t.plt:1: PLOTS: the page size 0 by 13 inches is not above 0 and at most 10000"},
      {"PLOTS, 1E18446744073709551617 , 12 \r\n" + kEnd,
       "t.plt:1: PLOTS: the width '1E18446744073709551617' is too large"},
      {"PLOTS, 11 , 20000 \r\n" + kEnd,
       "t.plt:1: PLOTS: the page size 11 by 20000 inches is not above 0 and at most 10000"},
  };
  for (const BadFile& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      // Only the first problem of a text can be seen here, because the exception ends the parse.
      // An exception of another type is not caught below and fails the test through gtest.
      parse_plot_file(c.text, "t.plt");
      ADD_FAILURE() << "no error";
    } catch (const PlotFileError& e) {
      // The string makes this compare characters; two char pointers would be compared by address.
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST(PlotFileTest, ToleratesOtherLineEndsBlankLinesAndPadding) {
  const std::vector<std::string> lines = {"PLOTS, 11 , 13 ",   "PLOT, 1 , 2 , 3 ", "LINE, 2 , 0 , 0 , .1 ",
                                          " 1 , 12 ",          " 2 , 11 ",         "SYMBOL, 0 , 1 , 2 , .1 , 0 ,A B",
                                          "PLOT, 0 , 0 , 999 "};
  // Puts `end` after the last line too, so the closing PLOT 999 is a complete line in each
  // variant.
  const auto joined = [&](const std::string& end) {
    std::string s;
    for (const std::string& l : lines) s += l + end;
    return s;
  };
  const PlotFile reference = parse_plot_file(joined("\r\n") + "\x1a", "t.plt");
  ASSERT_EQ(reference.commands.size(), 5u);
  EXPECT_EQ(reference.commands[3].line, 6);

  // LF alone ends a line, and the \x1a may be missing. What follows a \x1a is ignored: 'PLOT, x'
  // there would be an error if it were read. Blanks after the last line end give no warning about
  // an unfinished line.
  const std::vector<std::string> variants = {
      joined("\n"),
      joined("\r\n") + "\x1a" + "PLOT, x\r\n garbage of the last record",
      joined("\r\n") + "  \t",
  };
  for (const std::string& v : variants) {
    SCOPED_TRACE(v);
    const PlotFile plot = parse_plot_file(v, "t.plt");
    ASSERT_EQ(plot.commands.size(), reference.commands.size());
    for (std::size_t i = 0; i < plot.commands.size(); ++i) {
      EXPECT_TRUE(plot.commands[i].command == reference.commands[i].command) << "command " << i;
      // Equal commands are not enough: the variants must also keep the line numbers that messages
      // are built from.
      EXPECT_EQ(plot.commands[i].line, reference.commands[i].line);
    }
    EXPECT_TRUE(plot.closed);
    EXPECT_TRUE(plot.warnings.empty());
  }

  const PlotFile spaced = parse_plot_file("\r\nPLOTS, 11 , 13 \r\n   \r\n\tPLOT, 1 , 2 , 3 \r\n" + kEnd, "t.plt");
  ASSERT_EQ(spaced.commands.size(), 3u);
  EXPECT_EQ(spaced.commands[1].line, 4);
}

TEST(PlotFileTest, WarnsAboutAMissingOrEarlyEnd) {
  const PlotFile cut = parse_plot_file(kPage + "PLOT, 1 , 2 , 3 \r\nPLOT, 2 , 2 , 2 \r\n\x1a", "t.plt");
  EXPECT_FALSE(cut.closed);
  EXPECT_EQ(cut.commands.size(), 3u);
  ASSERT_EQ(cut.warnings.size(), 1u);
  EXPECT_EQ(cut.warnings[0], "t.plt:3: warning: no closing PLOT 999; the plot file may be cut short");

  const PlotFile early = parse_plot_file(kPage + kEnd.substr(0, kEnd.size() - 1) + "\r\nPLOT, 1 , 2 , 2 \r\n", "t.plt");
  EXPECT_TRUE(early.closed);
  EXPECT_EQ(early.commands.size(), 2u);
  ASSERT_EQ(early.warnings.size(), 1u);
  EXPECT_EQ(early.warnings[0], "t.plt:4: warning: the plot ended with PLOT 999 at line 2; what follows is not drawn");
}

// A file cut short by a full disk ends inside a line: that line is not
// drawn as if it were whole (a label "LAYER 15" shown as "LAYER 1").
TEST(PlotFileTest, LeavesOutALastLineWithoutItsEnd) {
  const std::string body = kPage + "PLOT, 1 , 2 , 3 \r\n";
  const std::string no_close = "t.plt:2: warning: no closing PLOT 999; the plot file may be cut short";
  struct Case {
    const char* name;
    std::string text;
    std::size_t commands;
    std::vector<std::string> warnings;
  };
  // A CR without its LF is no line end, nor is a \x1a right after the text, so even a closing PLOT
  // 999 that looks complete is dropped and the file counts as not closed. If the closing command
  // was whole, the fragment after it brings only the warning about the missing line end, not the
  // one about commands that are not drawn.
  const std::vector<Case> cases = {
      {"cut inside a label",
       body + "SYMBOL, 0 , 1 , 2 , .1 , 0 ,LAYER 1",
       2,
       {"t.plt:3: warning: the last line 'SYMBOL, 0 , 1 , 2 , .1 , 0 ,LAYER 1' has no line end; it is left out",
        no_close}},
      {"the end mark right after the text",
       body + "PLOT, 0 , 0 , 999 \x1a",
       2,
       {"t.plt:3: warning: the last line 'PLOT, 0 , 0 , 999' has no line end; it is left out", no_close}},
      {"cut between CR and LF",
       body + "PLOT, 0 , 0 , 999 \r",
       2,
       {"t.plt:3: warning: the last line 'PLOT, 0 , 0 , 999' has no line end; it is left out", no_close}},
      {"cut after the closing command",
       body + kEnd.substr(0, kEnd.size() - 1) + "PLOT, 4",
       3,
       {"t.plt:4: warning: the last line 'PLOT, 4' has no line end; it is left out"}},
      {"only blanks after the last line end", body + kEnd.substr(0, kEnd.size() - 1) + "  ", 3, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PlotFile plot = parse_plot_file(c.text, "t.plt");
    EXPECT_EQ(plot.commands.size(), c.commands);
    // Compares the whole list, so an extra warning or another order fails as well.
    EXPECT_EQ(plot.warnings, c.warnings);
  }
}

}  // namespace
}  // namespace cmnview
