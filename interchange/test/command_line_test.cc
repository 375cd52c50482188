#include "interchange/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using cmndata::parse_command_line;
using cmndata::UsageError;

TEST(CommandLine, ReadsEachSubcommandsOptions) {
  const auto e = parse_command_line({"export", "A.SET", "-o", "a.csv", "--layout=long", "--tsv", "--encoding",
                                     "cp850", "--meta", "a.json"});
  EXPECT_EQ(e.command, cmndata::Command::export_csv);
  EXPECT_EQ(e.export_options.data_set, "A.SET");
  EXPECT_EQ(e.export_options.output, "a.csv");
  EXPECT_EQ(e.export_options.layout, cmndata::Layout::long_layout);
  EXPECT_TRUE(e.export_options.tsv);
  EXPECT_EQ(e.export_options.encoding, cmn::CodePage::cp850);
  EXPECT_EQ(e.export_options.meta, "a.json");

  const auto d = parse_command_line({"export", "-"});
  EXPECT_EQ(d.export_options.data_set, "-");
  EXPECT_EQ(d.export_options.output, "-");
  EXPECT_EQ(d.export_options.layout, cmndata::Layout::wide);

  const auto i = parse_command_line({"import", "t.csv", "-oT.SET", "--position", "depth", "--scale", "100", "--id",
                                     "core", "--missing", "-9999,N"});
  EXPECT_EQ(i.command, cmndata::Command::import_csv);
  EXPECT_EQ(i.import_options.output, "T.SET");
  EXPECT_EQ(i.import_options.position, "depth");
  EXPECT_EQ(i.import_options.scale, 100);
  EXPECT_EQ(i.import_options.id, "core");
  ASSERT_TRUE(i.import_options.missing.has_value());
  EXPECT_EQ(i.import_options.missing->value, -9999.0f);
  EXPECT_EQ(i.import_options.missing->qualifier, 'N');
  EXPECT_FALSE(i.import_options.encoding_given);

  const auto n = parse_command_line({"info", "--json", "A.SET"});
  EXPECT_EQ(n.command, cmndata::Command::info);
  EXPECT_TRUE(n.info.json);

  const auto many = parse_command_line({"export", "A.SET", "B.SET", "-o", "out", "-j", "3", "--meta", "out"});
  EXPECT_EQ(many.export_options.data_sets, (std::vector<std::string>{"A.SET", "B.SET"}));
  EXPECT_EQ(many.export_options.jobs, 3u);
  EXPECT_EQ(many.export_options.meta, "out");
  EXPECT_EQ(parse_command_line({"info", "A", "B", "C", "-j4"}).info.data_sets.size(), 3u);
  EXPECT_EQ(parse_command_line({"info", "A"}).info.jobs, 0u);

  const auto p = parse_command_line({"plot", "A.SET", "B.SET", "-o", "d", "--strat-dir", "s", "--page", "8.5,11",
                                     "-f", "pdf", "--keep", "--jobs=2"});
  EXPECT_EQ(p.command, cmndata::Command::plot);
  EXPECT_EQ(p.plot.data_sets, (std::vector<std::string>{"A.SET", "B.SET"}));
  EXPECT_EQ(p.plot.output, "d");
  EXPECT_EQ(p.plot.strat_dir, "s");
  EXPECT_EQ(p.plot.page_width, 8.5f);
  EXPECT_EQ(p.plot.page_height, 11.0f);
  EXPECT_EQ(p.plot.format, cmndata::DrawingFormat::pdf);
  EXPECT_TRUE(p.plot.keep);
  EXPECT_EQ(p.plot.jobs, 2u);
  const auto plain = parse_command_line({"plot", "A.SET", "-o", "d"});
  EXPECT_EQ(plain.plot.page_width, 10.0f);
  EXPECT_EQ(plain.plot.page_height, 12.0f);
  EXPECT_EQ(plain.plot.format, cmndata::DrawingFormat::svg);
  EXPECT_FALSE(plain.plot.keep);

  EXPECT_TRUE(parse_command_line({"--help"}).help);
  EXPECT_TRUE(parse_command_line({"export", "--version"}).version);
  EXPECT_EQ(parse_command_line({"export", "--", "-o"}).export_options.data_set, "-o");
}

TEST(CommandLine, RefusesWhatCannotBeFollowed) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{}, "no subcommand (info, export, import or plot)"},
      {{"convert", "A"}, "unknown subcommand 'convert' (info, export, import or plot)"},
      {{"export"}, "export needs the data set to read"},
      {{"import"}, "import needs the CSV to read"},
      {{"import", "A", "B", "-o", "C"}, "more than one input: 'B'"},
      {{"export", "A", "B"}, "export of several data sets needs -o DIR"},
      {{"export", "A", "-", "-o", "d"}, "standard input ('-') can be read only as the one input of info or export"},
      {{"info", "A", "-j", "0"}, "--jobs needs a whole number from 1 to 4096, not '0'"},
      {{"info", "A", "-jx"}, "--jobs needs a whole number from 1 to 4096, not 'x'"},
      {{"import", "t.csv", "-o", "T", "-j", "2"}, "--jobs does not belong to import"},
      {{"plot", "A"}, "plot needs -o DIR"},
      {{"plot", "A", "-o", "-"}, "plot needs -o DIR, not '-'"},
      {{"export", "A", "B", "-o", "-"}, "export of several data sets needs -o DIR, not '-'"},
      {{"plot"}, "plot needs the data set to read"},
      {{"plot", "-", "-o", "d"}, "standard input ('-') can be read only as the one input of info or export"},
      {{"plot", "A", "-o", "d", "--strat", "s", "--strat-dir", "t"}, "--strat and --strat-dir do not go together"},
      {{"plot", "A", "-o", "d", "-f", "jpg"}, "unknown format 'jpg' (svg, pdf, png or hpgl)"},
      {{"plot", "A", "-o", "d", "--page", "10"},
       "--page needs the width and height in inches, both above 0, as W,H (10,12), not '10'"},
      {{"plot", "A", "-o", "d", "--page", "0,12"},
       "--page needs the width and height in inches, both above 0, as W,H (10,12), not '0,12'"},
      {{"plot", "A", "-o", "d", "--page", "10,12x"},
       "--page needs the width and height in inches, both above 0, as W,H (10,12), not '10,12x'"},
      {{"plot", "A", "-o", "d", "--json"}, "--json does not belong to plot"},
      {{"export", "A", "--keep"}, "--keep does not belong to export"},
      {{"export", "A", "--bogus"}, "unknown option '--bogus'"},
      {{"export", "A", "-x"}, "unknown option '-x'"},
      {{"export", "A", "-o"}, "--output needs a value"},
      {{"export", "A", "--layout", "tall"}, "unknown layout 'tall' (wide or long)"},
      {{"export", "A", "--encoding", "utf8"}, "unknown encoding 'utf8' (cp437, cp850 or latin1)"},
      {{"export", "A", "--json"}, "--json does not belong to export"},
      {{"export", "A", "--tsv=yes"}, "--tsv takes no value"},
      {{"export", "A", "-o", "x", "--meta", "x"}, "--meta and --output name the same file"},
      {{"info", "A", "--layout", "long"}, "--layout does not belong to info"},
      {{"import", "t.csv"}, "import needs -o DATASET"},
      {{"import", "t.csv", "-o", "T", "--scale", "2"}, "--scale needs --position"},
      {{"import", "t.csv", "-o", "T", "--position", "d", "--scale", "0"},
       "--scale needs a finite number other than 0, not '0'"},
      {{"import", "t.csv", "-o", "T", "--missing", "x"}, "--missing: 'x' is not a single-precision number"},
      {{"import", "t.csv", "-o", "T", "--missing", "1e39"}, "--missing: '1e39' is not a single-precision number"},
      {{"import", "t.csv", "-o", "T", "--missing", "0,Q"},
       "--missing: the qualifier 'Q' is not one of the characters B L N G T H * or a blank"},
      {{"import", "t.csv", "-o", "T", "--meta", "m", "--position", "d"},
       "--meta restores an exported data set; it does not go with --position"},
  };
  for (const Case& c : cases) {
    try {
      parse_command_line(c.args);
      ADD_FAILURE() << "accepted: " << ::testing::PrintToString(c.args);
    } catch (const UsageError& e) {
      EXPECT_EQ(e.what(), c.message) << ::testing::PrintToString(c.args);
    }
  }
}

}  // namespace
