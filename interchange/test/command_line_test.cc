#include "command_line.h"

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
      {{}, "no subcommand (info, export or import)"},
      {{"convert", "A"}, "unknown subcommand 'convert' (info, export or import)"},
      {{"export"}, "export needs the data set to read"},
      {{"import"}, "import needs the CSV to read"},
      {{"export", "A", "B"}, "more than one input: 'B'"},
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
