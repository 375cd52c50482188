/*
 * Checks how command lines are understood and refused, without starting a program. The first test
 * calls parse_options on a small set of options of its own; the second passes whole command lines
 * to run_cmndata with string streams in place of the console and expects status 2 and an exact
 * first line. That second test changes the working directory of the process, so it must put it
 * back before its temporary folder goes.
 */
#include "interchange/cmndata_run.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "interchange/options.h"
#include "interchange/report.h"
#include "testkit/temp_dir.h"

namespace {

using cmndata::OptionSpec;

// The parser itself: values in every spelling, the last one given, "--".
TEST(Options, TakesValuesInEverySpelling) {
  // Static, because the constexpr arrays below hold the addresses of these specs, and only an
  // object of static storage has an address that is a constant expression. The output option has a
  // short letter and takes a value; the other two have 0 and an empty string in those places and
  // serve as flags.
  static constexpr OptionSpec kOut{"output", 'o', "FILE", ""};
  static constexpr OptionSpec kFlag{"tsv", 0, "", ""};
  static constexpr OptionSpec kOther{"json", 0, "", ""};
  // The first list holds all the options there are, the second those accepted here. The json flag
  // is in the first only, so it stands for an option that exists but belongs elsewhere.
  constexpr const OptionSpec* kKnown[] = {&kOut, &kFlag, &kOther};
  constexpr const OptionSpec* kTaken[] = {&kOut, &kFlag};
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> operands;
    std::optional<std::string> output;
    bool flag;
  };
  // The value may follow as the next word, be joined to the short letter or come after an equals
  // sign. With x and then y given, y wins. After \"--\" even -o and --tsv are operands, so output
  // stays without a value. A lone \"-\" is an operand in first place and a value after -o.
  const Case cases[] = {
      {{"A", "-o", "x"}, {"A"}, "x", false},
      {{"-ox", "A"}, {"A"}, "x", false},
      {{"--output=x", "A", "--tsv"}, {"A"}, "x", true},
      {{"--output", "x", "-o", "y", "A"}, {"A"}, "y", false},
      {{"A", "--", "-o", "--tsv"}, {"A", "-o", "--tsv"}, std::nullopt, false},
      {{"-", "-o", "-"}, {"-"}, "-", false},
  };
  for (const Case& c : cases) {
    const cmndata::ParsedOptions p = cmndata::parse_options(c.args, kKnown, kTaken, "t");
    EXPECT_EQ(p.operands(), c.operands) << ::testing::PrintToString(c.args);
    EXPECT_EQ(p.value(kOut), c.output) << ::testing::PrintToString(c.args);
    EXPECT_EQ(p.has(kFlag), c.flag) << ::testing::PrintToString(c.args);
  }
  // Known but not taken is an error too, not an option to pass over.
  EXPECT_THROW(cmndata::parse_options({"A", "--json"}, kKnown, kTaken, "t"), cmndata::UsageError);
  // The call to value() is inside the check, so the empty text may be refused either while parsing
  // or when the value is asked for.
  EXPECT_THROW(cmndata::parse_options({"A", "-o", ""}, kKnown, kTaken, "t").value(kOut), cmndata::UsageError);
}

// Every line refused before a file is touched: the message, status 2. The
// inputs named do not exist, so a line taken would fail otherwise.
TEST(CommandLine, RefusesWhatCannotBeFollowed) {
  // The message is given without the leading \"cmndata: \", which the loop adds.
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // The refusals of overwriting rest on names worked out beforehand. Since d exists as a folder,
  // exporting d/K.csv into it would write d/K.csv, the input itself; a/CORE.SET and b/CORE.SET
  // both become out/CORE.csv. With --keep, plot would also leave q/CORE.PLT, here the strat file.
  // Paths are compared by the file they mean, so x and ./x clash. 1e39 is refused because single
  // precision ends near 3.4e38.
  const Case cases[] = {
      {{}, "no subcommand (info, export, import, plot, zones or diagram)"},
      {{"convert", "A"}, "unknown subcommand 'convert' (info, export, import, plot, zones or diagram)"},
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
      {{"plot", "A", "-o", "d", "--gaps", "X"}, "--gaps is a qualifier, one of B L N G T H *, not 'X'"},
      {{"plot", "A", "-o", "d", "--gaps", " "}, "--gaps is a qualifier, one of B L N G T H *, not ' '"},
      {{"plot", "A", "-o", "d", "--gaps", "NB"}, "--gaps is a qualifier, one of B L N G T H *, not 'NB'"},
      {{"export", "A", "--keep"}, "--keep does not belong to export"},
      {{"export", "A", "--bogus"}, "unknown option '--bogus'"},
      {{"export", "A", "-x"}, "unknown option '-x'"},
      {{"export", "A", "-o"}, "--output needs a value"},
      {{"export", "A", "--layout", "tall"}, "unknown layout 'tall' (wide or long)"},
      {{"export", "A", "--encoding", "utf8"}, "unknown encoding 'utf8' (cp437, cp850 or latin1)"},
      {{"export", "A", "--json"}, "--json does not belong to export"},
      {{"export", "A", "--tsv=yes"}, "--tsv takes no value"},
      {{"export", "A", "-o", "x", "--meta", "./x"}, "x and ./x are the same file: one would replace the other"},
      {{"export", "A", "-o", "A"}, "A would replace the input A"},
      {{"info", "A", "-o", "./A"}, "./A would replace the input A"},
      {{"export", "d/K.csv", "-o", "d"}, "d/K.csv would replace the input d/K.csv"},
      {{"import", "y.csv", "-o", "y.csv"}, "y.csv would replace the input y.csv"},
      {{"plot", "q/CORE.SET", "--strat", "q/CORE.PLT", "-o", "q", "--keep"},
       "q/CORE.PLT would replace the input q/CORE.PLT"},
      {{"plot", "q/X.CMN", "-o", "q", "--keep"}, "q/X.CMN would replace the input q/X.CMN"},
      {{"export", "a/CORE.SET", "b/CORE.SET", "-o", "out"},
       "a/CORE.SET and b/CORE.SET would both be written to out/CORE.csv"},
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
       "--meta restores an exported data set; it does not go with --position, --id, --columns or --rename"},
      {{"zones"}, "zones needs the data set or table to read"},
      {{"zones", "A"}, "zones needs -o ZONES.STR (-o DIR for several inputs)"},
      {{"zones", "A", "-o", "z", "--zones", "0"}, "--zones needs a whole number of zones from 1, not '0'"},
      {{"zones", "A", "-o", "z", "--zones=-2"}, "--zones needs a whole number of zones from 1, not '-2'"},
      {{"zones", "A", "-o", "z", "--zones", "3x"}, "--zones needs a whole number of zones from 1, not '3x'"},
      {{"zones", "A", "-o", "z", "--transform", "log"}, "--transform is none, sqrt or scale, not 'log'"},
      {{"zones", "A", "B", "-o", "-"}, "zones of several inputs need -o DIR, not '-'"},
      {{"zones", "A", "-", "-o", "d"}, "standard input ('-') can be read only as the one input of zones"},
      {{"zones", "A", "B", "-o", "d", "--json", "-"}, "--json of several inputs needs a folder, not '-'"},
      {{"zones", "A", "-o", "z", "--delimiter", "|"}, "--delimiter is ',', ';' or a tab, not '|'"},
      {{"zones", "A", "-o", "A"}, "A would replace the input A"},
      {{"zones", "A", "-o", "z", "--json", "./z"}, "z and ./z are the same file: one would replace the other"},
      {{"zones", "A", "-o", "z", "--keep"}, "--keep does not belong to zones"},
      {{"zones", "A", "B", "-o", "d", "-j", "0"}, "--jobs needs a whole number from 1 to 4096, not '0'"},
      {{"zones", "A", "-o", "z", "--columns", "A,B=X"}, "--columns of zones takes columns, not NAME=LABEL: 'A,B=X'"},
      // One name, two meanings: each subcommand reads its own.
      {{"info", "A", "--zones=3"}, "--zones takes no value"},
      {{"info", "A", "--transform", "sqrt"}, "--transform goes with --zones"},
      {{"info", "A", "--zones", "--transform", "cube"}, "--transform is none, sqrt or scale, not 'cube'"},
  };
  const testkit::TempDir dir;
  // The working directory belongs to the whole process, so later tests in this program would
  // inherit the change.
  const std::filesystem::path was = std::filesystem::current_path();
  // The cases use bare names such as A and d; from here they resolve inside the empty temporary
  // folder and cannot meet real files.
  std::filesystem::current_path(dir.path());
  // Folders that exist, as outputs: what is written into them is named by the inputs.
  std::filesystem::create_directory("d");
  // Needed by the plot cases that write into q next to their own inputs.
  std::filesystem::create_directory("q");
  // Only EXPECT is used in this loop: an ASSERT would return at once and skip the line that
  // restores the working directory.
  for (const Case& c : cases) {
    // New streams for each case, so the first line of err is its own and not that of an earlier
    // refusal.
    std::ostringstream out, err;
    // Status 2 marks a command line that cannot be followed; input that is read and then found
    // wrong gives 1 instead.
    EXPECT_EQ(cmndata::run_cmndata(c.args, out, err), 2) << ::testing::PrintToString(c.args);
    // Text after the first line is not compared. Without a line feed find gives npos, and substr
    // then takes the whole text.
    const std::string first_line = err.str().substr(0, err.str().find('\n'));
    EXPECT_EQ(first_line, "cmndata: " + c.message) << ::testing::PrintToString(c.args);
  }
  // Must come before the end of the scope, where the temporary folder is destroyed: the process
  // should not be standing in it then.
  std::filesystem::current_path(was);
}

}  // namespace
