/*
 * Turns argument lists into viewer options and an output choice, and compares the results with
 * tables of accepted and refused command lines. Each table row goes through parse_command_line and
 * then choose_output, which works on the options the first returns. Accepted rows are checked
 * field by field, refused ones by the exact text of the UsageError. No file is read or written, so
 * the names in the rows need not exist.
 */
#include "viewer/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cmnview {
namespace {

// The last three members default to the program's own defaults, so most rows give only arguments,
// format and path. Members are filled in order, so a row that sets the encoding has to spell out
// dpi and pen width before it.
struct GoodArgs {
  std::vector<std::string> args;
  OutputFormat format;
  std::string path;
  double dpi = kDefaultDpi;
  double pen_width_mm = kDefaultPenWidthMm;
  cmn::CodePage encoding = cmn::kDefaultCodePage;
};

TEST(CommandLineTest, ChoosesFormatAndOutput) {
  const std::vector<GoodArgs> cases = {
      {{"p.plt"}, OutputFormat::kSvg, "p.svg"},
      {{"dir/p"}, OutputFormat::kSvg, "dir/p.svg"},
      {{"-f", "png", "p.plt"}, OutputFormat::kPng, "p.png"},
      {{"p.plt", "-f", "HPGL"}, OutputFormat::kHpgl, "p.hpgl"},
      {{"-o", "out/x.PDF", "p.plt"}, OutputFormat::kPdf, "out/x.PDF"},
      {{"-o", "x.hpgl", "p.plt"}, OutputFormat::kHpgl, "x.hpgl"},
      {{"-ox.png", "p.plt"}, OutputFormat::kPng, "x.png"},
      {{"--output=x.png", "--format=svg", "p.plt"}, OutputFormat::kSvg, "x.png"},
      {{"-o", "-", "p.plt"}, OutputFormat::kSvg, "-"},
      {{"-f", "pdf", "-"}, OutputFormat::kPdf, "-"},
      {{"--dpi", "300", "--pen-width=0.5", "p.plt"}, OutputFormat::kSvg, "p.svg", 300, 0.5},
      {{"--", "-p.plt"}, OutputFormat::kSvg, "-p.svg"},
      {{"--encoding", "cp850", "p.plt"},
       OutputFormat::kSvg,
       "p.svg",
       kDefaultDpi,
       kDefaultPenWidthMm,
       cmn::CodePage::cp850},
      {{"p.plt", "--encoding=Latin1"},
       OutputFormat::kSvg,
       "p.svg",
       kDefaultDpi,
       kDefaultPenWidthMm,
       cmn::CodePage::latin1},
      {{"--encoding=cp850", "--encoding", "cp437", "p.plt"},
       OutputFormat::kSvg,
       "p.svg",
       kDefaultDpi,
       kDefaultPenWidthMm,
       cmn::CodePage::cp437},
  };
  for (const GoodArgs& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const ViewerOptions options = parse_command_line(c.args);
    // The format comes from -f if given, else from the extension of the -o name in either case of
    // letters, else it is SVG. So --output=x.png with --format=svg writes SVG into x.png, and
    // out/x.PDF gives PDF. A derived name swaps the plot file's extension for the format's: p.plt
    // with -f png becomes p.png, and dir/p becomes dir/p.svg.
    const OutputChoice choice = choose_output(options);
    EXPECT_EQ(choice.format, c.format);
    EXPECT_EQ(choice.path, c.path);
    EXPECT_EQ(options.dpi, c.dpi);
    EXPECT_EQ(options.pen_width_mm, c.pen_width_mm);
    EXPECT_EQ(options.encoding, c.encoding);
  }
  // Help and version are accepted without a plot file, although an empty command line is refused.
  // choose_output is left out here, as there may be no plot file to name a drawing after.
  EXPECT_TRUE(parse_command_line({"--help"}).help);
  EXPECT_TRUE(parse_command_line({"-h", "p.plt"}).help);
  EXPECT_TRUE(parse_command_line({"--version"}).version);
}

struct BadArgs {
  std::vector<std::string> args;
  std::string message;
};

// The message is compared as thrown. The program itself puts "cmnview: " before it and the hint
// about --help after it, so neither belongs in these rows.
TEST(CommandLineTest, RefusesWhatItCannotFollow) {
  const std::vector<BadArgs> cases = {
      {{}, "no plot file given"},
      {{"a.plt", "b.plt"}, "one plot file only, given 2"},
      {{"-x", "p.plt"}, "unknown option '-x'"},
      {{"--out=x.svg", "p.plt"}, "unknown option '--out=x.svg'"},
      {{"p.plt", "-o"}, "-o needs a value"},
      {{"-o", "", "p.plt"}, "-o needs a file name"},
      {{"--help=yes"}, "--help takes no value"},
      {{"-f", "gif", "p.plt"}, "unknown format 'gif' (svg, pdf, png or hpgl)"},
      {{"--dpi", "5", "p.plt"}, "--dpi needs a number from 10 to 2400, not '5'"},
      {{"--dpi=96dpi", "p.plt"}, "--dpi needs a number from 10 to 2400, not '96dpi'"},
      {{"--dpi", "nan", "p.plt"}, "--dpi needs a number from 10 to 2400, not 'nan'"},
      {{"--pen-width", "0", "p.plt"}, "--pen-width needs a number from 0.01 to 10, not '0'"},
      {{"--encoding", "cp1252", "p.plt"}, "unknown encoding 'cp1252' (cp437, cp850 or latin1)"},
      {{"--encoding=", "p.plt"}, "unknown encoding '' (cp437, cp850 or latin1)"},
      {{"p.plt", "--encoding"}, "--encoding needs a value"},
      {{"-o", "x.gif", "p.plt"}, "cannot tell the format from the name 'x.gif'; give -f svg, pdf, png or hpgl"},
      {{"-o", "x", "p.plt"}, "cannot tell the format from the name 'x'; give -f svg, pdf, png or hpgl"},
      {{"p.svg"}, "the drawing would overwrite the plot file p.svg; give -o"},
      {{"-f", "svg", "-o", "p.plt", "p.plt"}, "the drawing would overwrite the plot file p.plt; give -o"},
  };
  for (const BadArgs& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    try {
      // Both calls stand inside the try because a row may be refused by either one.
      choose_output(parse_command_line(c.args));
      // Without this a command line wrongly accepted would pass unnoticed. It does not end the
      // test, so the remaining rows still run.
      ADD_FAILURE() << "accepted";
    } catch (const UsageError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

}  // namespace
}  // namespace cmnview
