// Runs the real cmndata (and cmnmake, and pandas) on data sets built here.

#include <fcntl.h>

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "common/unique_fd.h"
#include "dataset/dataset_reader.h"
#include "interchange/test/cmndata_program.h"
#include "testkit/dataset_writer.h"
#include "testkit/run_program.h"
#include "testkit/temp_dir.h"

namespace {

using testkit::DataSetWriter;
using testkit::header_record;
using testkit::RowRecord;

// Overwrites the front of a header record and leaves its length as it was, provided the record is
// at least as long as the replacement. The header is taken by value, so the caller's string stays
// untouched. With "ABCDEFGH" the first eight bytes change, and info later prints them as 41 42 43
// 44 45 46 47 48.
std::string with_unused(std::string header, std::string_view unused) {
  header.replace(0, unused.size(), unused);
  return header;
}

// Every special value, every qualifier, texts no CSV carries as they are.
std::string special_set() {
  // Single-precision bit patterns at the edges of IEEE 754: the smallest and largest subnormal,
  // the smallest normal, the largest finite value of either sign, both zeros, both infinities, and
  // NaNs with different payloads and signs, then four ordinary finite values. special_set_bits()
  // holds the same table and must be changed along with this one, order included.
  const std::vector<std::uint32_t> bits = {0x00000001, 0x007FFFFF, 0x00800000, 0x7F7FFFFF, 0xFF7FFFFF, 0x80000000,
                                           0x00000000, 0x7F800000, 0xFF800000, 0x7FC00000, 0xFFC00001, 0x7F800001,
                                           0x15AE43FD, 0x3DCCCCCD, 0xC2F6E979, 0x4B800001};
  // One qualifier for each of the 16 columns, indexed by column alone. While the values rotate
  // from row to row, a column keeps its qualifier, so column 1 is blank and column 2 is B in all
  // three rows.
  const std::string qualifiers = " BLNGTH* BLNGTH*";
  // Blank, repeated, fixed-name-clashing, 80-FF and control bytes.
  const std::vector<std::string> labels = {
      "DEPTH",        "",    "DEPTH", "row",    "T\x99RF",      "GL\x8ESER", std::string("A\0B", 3),
      "\x01\x1f\x7f", "X_q", "X",     "a,b\"c", "\xB0\xDB\xFF", "DEPTH_2",   "  LEAD",
      "L\r\nF",       "\t",
  };
  DataSetWriter w;
  // The row count of 3 must agree with the loop below and with the number of ids. The column count
  // is taken from bits, so labels and qualifiers must have 16 entries as well.
  w.record(with_unused(header_record(3, static_cast<std::int16_t>(bits.size()), labels), "\x00\x01\xFE\xFFunus"));
  // Each identifier fills the 16 bytes exactly. The second is built with an explicit length
  // because it starts and ends with NUL bytes, at which a plain literal conversion would stop. Its
  // line feed, quote and comma are characters that a CSV has to quote.
  const std::vector<std::string> ids = {"BH010000CORE A01", std::string("\0ID\xE1\x81\x9A\n\"x,yabc\0\0", 16),
                                        "                "};
  for (int r = 0; r < 3; ++r) {
    // The two integers reach their extremes in different rows: 17 and -5 in the first, the least
    // 32-bit value and -5 in the second, 17 and the greatest 32-bit value in the third.
    RowRecord row(ids[static_cast<std::size_t>(r)], r == 1 ? std::numeric_limits<std::int32_t>::min() : 17,
                  r == 2 ? std::numeric_limits<std::int32_t>::max() : -5);
    // The 16-bit leading integer takes its least value in the first row and its greatest in the
    // other two.
    row.leading_integer(r == 0 ? std::int16_t{-32768} : std::int16_t{32767});
    for (std::size_t c = 0; c < bits.size(); ++c) {
      // The values shift by one column per row, so a pattern meets different qualifiers and
      // labels: bits[1] stands in column 2 of the first row and column 1 of the second, while the
      // last column of the second row wraps round to bits[0].
      row.value_bits(bits[(c + static_cast<std::size_t>(r)) % bits.size()], qualifiers[c]);
    }
    w.record(row.bytes());
  }
  // final_mark() closes the set before its bytes are taken. Sets meant to be damaged call str()
  // without it.
  return w.final_mark().str();
}

std::string sample_set() { return testkit::read_file(SAMPLE_DATA_SET); }

// The first column's label is one the descriptor keeps: a CSV cannot carry its NUL.
std::string first_label_kept() {
  DataSetWriter w;
  w.record(header_record(1, 2, {std::string("A\0B", 3), "C"}));
  // The identifier has the layout used throughout these sets: four characters, the position
  // right-aligned in characters 5 to 8, then eight more. Here "  10" is position 10.
  RowRecord row("BH01  10CORE A01");
  row.value(1.5f, ' ').value(2.5f, 'B');
  w.record(row.bytes());
  return w.final_mark().str();
}

// One data set to be sent through each dialect of the round trip. The name goes into the failure
// trace, since the cases share a single test body.
struct RoundTripCase {
  const char* name;
  std::string set;
  // When true, the set also goes through a CSV without a descriptor. It has to be false where a
  // label or identifier holds control characters, which need the descriptor to come back.
  bool plain_text;  // labels and identifiers a CSV carries as they are
  // Added after the options of the dialect, so they apply in combination with each of them.
  std::vector<std::string> export_args = {};
};

// Builds the smallest set with a row in it, so that a failure can come from little else than the
// identifier passed in.
std::string one_row_set(const std::string& identifier) {
  DataSetWriter w;
  w.record(header_record(1, 1, {"A"}));
  w.record(RowRecord(identifier).value(1.5f).bytes());
  return w.final_mark().str();
}

std::vector<RoundTripCase> round_trip_cases() {
  // The literal with 1A is split in two because the C of CORE is itself a hex digit and would be
  // read as part of the escape. Together the pieces give 8 + 1 + 7 = 16 bytes. In the case with
  // --missing B, the first column of plain_data_set carries B in all its rows, so 3000 values are
  // written empty and have to come back from the descriptor.
  return {{"sample", sample_set(), true},
          {"an identifier holding the end mark 1A",
           one_row_set("BH01  10\x1A"
                       "CORE A0"),
           false},
          // The descriptor's kept rows run past the first piece of it written.
          {"every value of a column kept as missing", testkit::plain_data_set(3000, 3), true, {"--missing", "B"}},
          {"special values", special_set(), false},
          {"no columns", testkit::plain_data_set(4, 0), true},
          {"a first label kept", first_label_kept(), false},
          {"60 columns", testkit::plain_data_set(5, 60), true},
          {"no rows", testkit::plain_data_set(0, 7), true},
          // Many chunks of rows, their text made side by side, written in order.
          {"1000 rows", testkit::plain_data_set(1000, 3), true}};
}

// Export with the sidecar, import with it: every byte back. Without it, the
// communications file cmnmake writes is the same where the texts are plain.
TEST(CmndataRoundTrip, GivesBackEveryField) {
  for (const RoundTripCase& c : round_trip_cases()) {
    SCOPED_TRACE(c.name);
    // One directory serves all dialects of a case, so a.csv, a.json and B.SET are written anew on
    // each pass.
    testkit::TempDir dir;
    dir.write("A.SET", c.set);
    // Whatever the dialect and code page, the descriptor alone gives them back.
    const std::vector<std::vector<std::string>> dialects = {{},
                                                            {"--tsv"},
                                                            {"--delimiter", ";", "--decimal", ","},
                                                            {"--encoding", "latin1"},
                                                            {"--encoding", "cp850"},
                                                            {"--layout", "long"},
                                                            {"--layout", "long", "--tsv", "--encoding", "latin1"},
                                                            {"--scale", "3", "--delimiter", ";", "--decimal", ","},
                                                            {"--layout", "long", "--scale", "0.5"}};
    for (const std::vector<std::string>& dialect : dialects) {
      // Names just the first option, so the three dialects starting with --layout show the same
      // trace and are told apart by their order in the list.
      SCOPED_TRACE(dialect.empty() ? "" : dialect.front());
      std::vector<std::string> out = {"export", "A.SET", "-o", "a.csv", "--meta", "a.json"};
      out.insert(out.end(), dialect.begin(), dialect.end());
      out.insert(out.end(), c.export_args.begin(), c.export_args.end());
      // Import gets no delimiter, decimal sign, encoding, layout or scale. It has to learn them
      // from a.json, which is why the same command line serves all nine dialects.
      const std::vector<std::string> in = {"import", "a.csv", "-o", "B.SET", "--meta", "a.json"};
      // ASSERT leaves the whole test on failure. Going on would compare a B.SET that the previous
      // dialect wrote and could hide the failed step.
      ASSERT_EQ(cmndata(out, dir.path()).exit_code, 0);
      const auto imported = cmndata(in, dir.path());
      ASSERT_EQ(imported.exit_code, 0) << imported.err;
      EXPECT_EQ(testkit::read_file(dir.file("B.SET")), c.set);
      // The byte comparison already covers the content. Running info on both files checks in
      // addition that the tool describes the two alike.
      const auto a = cmndata({"info", "--json", "A.SET"}, dir.path());
      const auto b = cmndata({"info", "--json", "B.SET"}, dir.path());
      ASSERT_EQ(a.exit_code, 0);
      // All but the line with the file's name.
      const auto without_name = [](std::string json) { return json.erase(0, json.find('\n', 2)); };
      // The search for the line end begins at index 2, past a line break that directly follows an
      // opening brace at index 1. The cut therefore reaches to the end of the line after it, where
      // A.SET and B.SET differ by name.
      EXPECT_EQ(without_name(a.out), without_name(b.out));
    }
    if (c.plain_text) {
      // No --meta here, on either side: what import knows now is the CSV itself, read with the
      // default dialect.
      ASSERT_EQ(cmndata({"export", "A.SET", "-o", "p.csv"}, dir.path()).exit_code, 0);
      ASSERT_EQ(cmndata({"import", "p.csv", "-o", "P.SET"}, dir.path()).exit_code, 0);
      testkit::RunOptions o;
      o.cwd = dir.path();
      // cmnmake takes its two file names from standard input, first the set to read and then the
      // file to write. They are relative, so the working directory has to be the temporary one.
      o.input = "A.SET\nA.CMN\n";
      ASSERT_EQ(testkit::run_program(CMNMAKE_PATH, {}, o).exit_code, 0);
      o.input = "P.SET\nP.CMN\n";
      ASSERT_EQ(testkit::run_program(CMNMAKE_PATH, {}, o).exit_code, 0);
      // The names given to the two runs differ, yet the outputs must be identical, so the
      // comparison would also fail if a file name found its way into the result.
      EXPECT_EQ(testkit::read_file(dir.file("P.CMN")), testkit::read_file(dir.file("A.CMN")));
    }
  }
}

// Rows with integers, qualifiers of every kind and labels a ';' dialect
// quotes, every byte of them a CSV carries as text.
std::string qualified_set(const std::vector<std::string>& labels = {"A", "B b", "C;c"}) {
  // Eight qualifiers spread over twelve cells by (r * 3 + c) % 8. Row 3 gets *, blank and B, and
  // row 4 gets L, N and G. The * falls on one cell only, the first of row 3, which is why the
  // --missing case below expects the warning to speak of 1 value.
  const std::string qualifiers = "BLNGTH* ";
  DataSetWriter w;
  w.record(header_record(4, 3, labels));
  for (int r = 0; r < 4; ++r) {
    // Each position is exactly four characters wide, so it lands in characters 5 to 8 and the
    // identifier comes to 4 + 4 + 8 = 16. The set covers a negative, a padded and the highest
    // position.
    const char* const positions[] = {"-125", "  10", "1250", "9999"};
    // The tail holds both a comma and a semicolon, so the identifier needs quoting whichever of
    // the two is the delimiter.
    const std::string id = "BH01" + std::string(positions[r]) + "CORE,A0;";
    // The integers differ from row to row and change sign, so that rows mixed up or columns
    // swapped would show: -1 and 2300 in the first row, 1999 and -7 in the third.
    RowRecord row(id, 1000 * r - 1, r == 2 ? -7 : 2300 + r);
    // Gives 1, -3, 3 and 4, none of them zero, so a leading integer dropped on the way cannot pass
    // for a default.
    row.leading_integer(static_cast<std::int16_t>(r == 1 ? -3 : r + 1));
    for (int c = 0; c < 3; ++c) {
      // A quarter is exact in binary, so the expected values carry no rounding of their own: row
      // 3, column 2 is 21.25.
      row.value(static_cast<float>(r * 10 + c) + 0.25f, qualifiers[static_cast<std::size_t>(r * 3 + c) % 8]);
    }
    w.record(row.bytes());
  }
  return w.final_mark().str();
}

// Our own export imported without its descriptor, whatever the command line
// chooses of it: the identifiers, qualifiers and integers come back (those
// of the long layout, which has no column for integers, said by export).
TEST(CmndataRoundTrip, WithoutItsDescriptorKeepsIdentifiersQualifiersAndIntegers) {
  // A case ends in one of three ways: import refuses, B.SET equals given bytes, or exports of
  // B.SET and A.SET agree. The third way serves where a byte comparison is impossible because
  // columns were left out, integers had no column or a value was replaced.
  struct Case {
    const char* name;
    // Options for export and import respectively, added to fixed command lines that name the
    // files.
    std::vector<std::string> out, in;  // export's and import's options
    // The exit status expected of import. Export has to succeed in each case, even when it warns.
    int status = 0;
    std::string said = {};  // in standard error (export's or import's); empty: no warning
    // The set B.SET must be, byte for byte; empty: the export of B.SET with
    // `b_again` must be that of A.SET with `a_again`.
    std::string set = {};
    // Used only when status is 0 and set is empty. They differ where the import itself chose
    // columns: B.SET is then exported whole and A.SET with the same choice made by export.
    std::vector<std::string> b_again = {}, a_again = {};
  };
  // The source set for all cases. Most expected results are this same string, since a wide export
  // has a column for each of its fields.
  const std::string set = qualified_set();
  const std::vector<std::string> semicolon = {"--delimiter", ";", "--decimal", ","};
  const std::vector<std::string> semicolon_depth = {"--delimiter", ";", "--decimal", ",", "--scale", "8"};
  // Columns can be chosen by number, counted over the whole header: six fixed ones come first,
  // then A is 7, A_q is 8 and "B b" is 9. In the --missing case the export leaves the * cell empty
  // and import fills it with 7 and the qualifier *, so the sets differ in that value but export
  // alike once * is written empty again.
  const std::vector<Case> cases = {
      {"wide", {}, {}, 0, "", set},
      {"TSV", {"--tsv"}, {}, 0, "", set},
      {"';' with ','", semicolon, {}, 0, "", set},
      {"the depth beside the position", {"--scale", "100"}, {}, 0, "", set},
      {"the depth with a decimal comma", semicolon_depth, {}, 0, "", set},
      {"--columns by name", {}, {"--columns", "C;c,A"}, 0, "", "", {}, {"--columns", "C;c,A"}},
      {"--columns by number", {"--tsv"}, {"--columns", "9"}, 0, "", "", {}, {"--columns", "B b"}},
      {"--columns of an export with its depth",
       {"--scale", "100"},
       {"--columns", "B b"},
       0,
       "",
       "",
       {"--scale", "100"},
       {"--scale", "100", "--columns", "B b"}},
      {"--columns giving a label", {}, {"--columns", "A=AA,B b,C;c"}, 0, "", qualified_set({"AA", "B b", "C;c"})},
      {"--rename", semicolon, {"--rename", "A=AA"}, 0, "", qualified_set({"AA", "B b", "C;c"})},
      {"--id and --position naming the export's own", {}, {"--id", "identifier", "--position", "position"}, 0, "", set},
      {"--id naming another column", {}, {"--id", "A"}, 1, "--id names 'A', and this header is cmndata's wide export"},
      {"--position naming another column",
       {"--scale", "100"},
       {"--position", "depth"},
       1,
       "--position names 'depth', and this header is cmndata's wide export"},
      {"--scale",
       {},
       {"--position", "position", "--scale", "10"},
       1,
       "a.csv:1:1: --scale: this header is cmndata's wide export"},
      {"--columns taking a qualifier column",
       {},
       {"--columns", "A_q"},
       1,
       "--columns takes 'A_q', the qualifiers of 'A', which come with it: choose 'A'"},
      {"--columns taking a fixed column", {}, {"--columns", "A,integer_1"}, 1, "--columns takes 'integer_1', which"},
      {"long",
       {"--layout", "long"},
       {},
       0,
       "warning: the CSV cannot carry 4 rows' integers, which the long layout has no column for: --meta FILE keeps "
       "them for import",
       "",
       {"--layout", "long"},
       {"--layout", "long"}},
      {"long with the depth",
       {"--layout", "long", "--scale", "0.5", "--tsv"},
       {},
       0,
       "warning: the CSV cannot carry 4 rows' integers",
       "",
       {"--layout", "long", "--scale", "0.5", "--tsv"},
       {"--layout", "long", "--scale", "0.5", "--tsv"}},
      {"long with --columns", {"--layout", "long"}, {"--columns", "A"}, 1, "--columns does not choose among the"},
      {"long with --position",
       {"--layout", "long"},
       {"--position", "position"},
       1,
       "a.csv:1:1: --position names 'position', and this header is cmndata's long export"},
      {"a value written empty",
       {"--missing", "*"},
       {"--missing", "7,*"},
       0,
       "warning: the CSV cannot carry 1 value of a NaN payload or written empty by --missing: --meta FILE keeps "
       "them for import",
       "",
       {"--missing", "*"},
       {"--missing", "*"}},
      {"long with --id",
       {"--layout", "long"},
       {"--id", "label"},
       1,
       "--id names 'label', and this header is cmndata's"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::TempDir dir;
    dir.write("A.SET", set);
    std::vector<std::string> out = {"export", "A.SET", "-o", "a.csv"};
    out.insert(out.end(), c.out.begin(), c.out.end());
    const auto exported = cmndata(out, dir.path());
    // A refusal is expected from import alone, so a failed export is a fault of the test's setup
    // and stops it here.
    ASSERT_EQ(exported.exit_code, 0) << exported.err;
    std::vector<std::string> in = {"import", "a.csv", "-o", "B.SET"};
    in.insert(in.end(), c.in.begin(), c.in.end());
    const auto imported = cmndata(in, dir.path());
    // The two error outputs are joined because the loss of data is reported by export and a
    // refused option by import, while a case states just one text to look for.
    const std::string said = exported.err + imported.err;
    EXPECT_EQ(imported.exit_code, c.status) << said;
    // An empty text demands silence: no warning from either command. Otherwise the text may stand
    // anywhere in the output, so a case can give part of a message.
    if (c.said.empty()) {
      EXPECT_EQ(said.find("warning"), std::string::npos) << said;
    } else {
      EXPECT_NE(said.find(c.said), std::string::npos) << said;
    }
    // A refused import must not leave a data set behind, and with no B.SET there is nothing
    // further to compare.
    if (c.status != 0) {
      EXPECT_FALSE(std::filesystem::exists(dir.file("B.SET")));
      continue;
    }
    if (!c.set.empty()) {
      EXPECT_EQ(testkit::read_file(dir.file("B.SET")), c.set);
      continue;
    }
    // With no -o, export writes the CSV to standard output, so the two texts can be compared
    // without more files.
    std::vector<std::string> b = {"export", "B.SET"}, a = {"export", "A.SET"};
    b.insert(b.end(), c.b_again.begin(), c.b_again.end());
    a.insert(a.end(), c.a_again.begin(), c.a_again.end());
    const auto from_b = cmndata(b, dir.path());
    ASSERT_EQ(from_b.exit_code, 0) << from_b.err;
    EXPECT_EQ(from_b.out, cmndata(a, dir.path()).out);
  }
}

// The bits of the special set's values in row order, as a reader of the CSV
// must get them: NaNs as the plain NaN (their bits go to the sidecar).
std::string special_set_bits() {
  // The same patterns in the same order as in special_set(). The expected text is built from them
  // directly and not by reading the set, so it doesn't depend on the code under test.
  const std::vector<std::uint32_t> bits = {0x00000001, 0x007FFFFF, 0x00800000, 0x7F7FFFFF, 0xFF7FFFFF, 0x80000000,
                                           0x00000000, 0x7F800000, 0xFF800000, 0x7FC00000, 0xFFC00001, 0x7F800001,
                                           0x15AE43FD, 0x3DCCCCCD, 0xC2F6E979, 0x4B800001};
  std::string expected;
  for (std::size_t r = 0; r < 3; ++r) {
    for (std::size_t c = 0; c < bits.size(); ++c) {
      // Repeats the rotation of special_set(): row r, column c holds bits[(c + r) % 16]. If one
      // formula changes, the other must follow.
      std::uint32_t b = bits[(c + r) % bits.size()];
      // A NaN has all exponent bits set and a fraction other than zero. The second condition keeps
      // the infinities as they are: 7F800000 passes through, while 7F800001 and FFC00001 both
      // become 7FC00000, without payload or sign.
      if ((b & 0x7F800000u) == 0x7F800000u && (b & 0x007FFFFFu) != 0) b = 0x7FC00000;
      char h[16];
      std::snprintf(h, sizeof h, "%08x", b);
      // The 48 words of three rows stand on a single line with a space between them, as both
      // client scripts print them.
      expected += (expected.empty() ? "" : " ") + std::string(h);
    }
  }
  return expected + "\n";
}

// Real clients read the long export; every value, as single precision, is
// the data set's to the bit. Each prints the bits of the values in order.
TEST(CmndataRealClient, ReadsEveryValueToTheBit) {
  // A program and how to use it. The probe is separate from the real run so that a client that
  // isn't installed is passed over, while one that is installed and fails counts as a failure.
  struct Client {
    const char* name;
    std::string program;
    std::vector<std::string> probe;  // exits 0 when the client is there
    std::vector<std::string> args;   // the CSV's path is appended
  };
  // Both scripts read the value as double precision and then narrow it to 32 bits, as a user
  // wanting the stored number would. pandas is told to take NaN as its only missing text. R writes
  // the four bytes in big-endian order, so the hex digits come out most significant first, like
  // the %08x of the other script.
  const std::vector<Client> clients = {
      {"pandas",
       "/usr/bin/python3",
       {"-c", "import pandas"},
       {"-c",
        "import pandas, numpy, sys\n"
        "d = pandas.read_csv(sys.argv[1], keep_default_na=False, na_values=['NaN'])\n"
        "v = d['value'].to_numpy(dtype=numpy.float64).astype(numpy.float32)\n"
        "print(' '.join('%08x' % x for x in v.view(numpy.uint32)))\n"}},
      {"R read.csv",
       "/usr/bin/Rscript",
       {"-e", "invisible(0)"},
       {"-e",
        "d <- read.csv(commandArgs(trailingOnly = TRUE)[1], na.strings = character(0),"
        " colClasses = c(value = 'numeric'))\n"
        "h <- sprintf('%02x', as.integer(writeBin(d$value, raw(), size = 4, endian = 'big')))\n"
        "cat(paste(sapply(seq(1, length(h), 4), function(i) paste(h[i:(i + 3)], collapse = '')),"
        " collapse = ' '), '\\n', sep = '')\n"}},
  };
  testkit::TempDir dir;
  dir.write("A.SET", special_set());
  // The long layout puts each value on its own line under one column named value, so the scripts
  // can read the values in row order without knowing the labels.
  ASSERT_EQ(cmndata({"export", "A.SET", "-o", "a.csv", "--layout", "long"}, dir.path()).exit_code, 0);
  int ran = 0;
  for (const Client& c : clients) {
    SCOPED_TRACE(c.name);
    // The file check comes first and short-circuits, so a program that does not exist is not
    // started.
    if (!std::filesystem::exists(c.program) || testkit::run_program(c.program, c.probe).exit_code != 0) continue;
    ++ran;
    std::vector<std::string> args = c.args;
    // The clients are started without a working directory of their own, so they need the full path
    // of the CSV.
    args.push_back((dir.path() / "a.csv").string());
    const auto r = testkit::run_program(c.program, args);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, special_set_bits());
  }
  // One client is enough for the test to count. With none, clients_required() decides between a
  // failure and a skip, so a machine that is meant to have them can't pass unnoticed.
  if (ran == 0) {
    const std::string missing = "neither pandas (Debian python3-pandas) nor R is installed";
    if (clients_required()) FAIL() << missing;
    GTEST_SKIP() << missing;
  }
}

// A table of today: the depth scaled into characters 5 to 8 of each
// identifier, the id column before it, labels cut to 8 characters, the
// stand-in for a missing cell with its qualifier.
TEST(CmndataImport, TurnsATableWithADepthColumnIntoADataSet) {
  // The input also mixes line endings, a bare line feed after the header and CR LF after the first
  // row, and holds both forms of a missing cell, NA and empty. Each of them becomes -1 with the
  // qualifier N.
  testkit::TempDir dir;
  dir.write("t.csv",
            "depth,core,WATER CONTENT,CLAY\n0.05,A01,61.2,30.1\r\n12.5,LONG CORE NAME 17,60.4,NA\n-9.99,,1e-3,\n");
  // The position is given by name and the identifier by number, 2 being the column core. The
  // remaining columns become the data. The scale turns 0.05 into position 5 and -9.99 into -999.
  const auto r = cmndata(
      {"import", "t.csv", "-o", "T.SET", "--position", "depth", "--scale", "100", "--id", "2", "--missing", "-1,N"},
      dir.path());
  // The changes are warnings and not errors, so the status is 0 even though text was cut and
  // overwritten.
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // Every change the format takes is said.
  EXPECT_EQ(r.err,
            "cmndata: t.csv:1:12: warning: the label 'WATER CONTENT' is cut to its first 8 bytes, 'WATER CO'\n"
            "cmndata: t.csv:3:6: warning: the identifier 'LONG CORE NAME 17' is cut to its first 16 bytes\n"
            "cmndata: t.csv:3:6: warning: characters 5 to 8 of the identifier 'LONG CORE NAME 17' are overwritten "
            "by the position, where cmnplot reads it\n"
            "cmndata: t.csv:4:1: warning: the positions turn back here (-999 after 1250): cmnplot draws the rows in "
            "the order they come, so the curves run back and forth; cmndata import --sort orders the rows by "
            "position\n");
  // Reading the result back shows where the position went. "LONG CORE NAME 17" is cut to "LONG
  // CORE NAME 1", and its characters 5 to 8 are replaced by 1250, giving "LONG1250E NAME 1". "A01"
  // is padded with a blank and followed by "   5".
  const auto e = cmndata({"export", "T.SET"}, dir.path());
  ASSERT_EQ(e.exit_code, 0);
  EXPECT_EQ(e.out,
            "row,leading,identifier,position,integer_1,integer_2,WATER CO,WATER CO_q,CLAY,CLAY_q\n"
            "1,0,A01    5,5,0,0,61.2,,30.1,\n"
            "2,0,LONG1250E NAME 1,1250,0,0,60.4,,-1,N\n"
            "3,0,    -999,-999,0,0,0.001,,-1,N\n");
}

// Each limit taken exactly; one past it, or a field that breaks a rule,
// refused with its place and nothing left behind.
TEST(CmndataImport, TakesEachLimitAndRefusesWithThePlaceAndLeavesNothing) {
  // One CSV with its options. The message is the beginning of the error expected, starting with
  // line and column of the fault.
  struct Case {
    const char* name;
    std::string csv;
    std::vector<std::string> args;
    std::string message;  // empty: taken
  };
  const auto rows_of = [](int n) {
    std::string csv = "d,v\n";
    for (int i = 0; i < n; ++i) csv += std::to_string(i % 9000) + ",1\n";
    return csv;
  };
  // A header that import recognises as the wide export, so these cases need no --position. In the
  // row "1,0,ID,0,0,abc," eleven characters come before abc, hence the place 2:12.
  std::string wide = "row,leading,identifier,integer_1,integer_2,A,A_q\n";
  std::string many = "d";
  // Adds c0 to c60, that is 61 data columns beside the position column d: one more than the limit.
  for (int i = 0; i < 61; ++i) many += ",c" + std::to_string(i);
  // The limits come in pairs, the last value taken and the first refused. With a scale of 100,
  // 99.99 gives 9999 and passes while 100.00 gives 10000 and does not; -9.99 gives -999 and passes
  // while -10 gives -1000 and does not.
  const std::vector<Case> cases = {
      {"not a number", wide + "1,0,ID,0,0,abc,\n", {}, "t.csv:2:12: 'abc' is not a number of single precision"},
      {"beyond single precision",
       wide + "1,0,ID,0,0,1e39,\n",
       {},
       "t.csv:2:12: '1e39' is not a number of single precision"},
      {"empty cell",
       wide + "1,0,ID,0,0,,\n",
       {},
       "t.csv:2:12: an empty cell and no --missing VALUE to stand in for it"},
      {"bad qualifier",
       wide + "1,0,ID,0,0,1,Q\n",
       {},
       "t.csv:2:14: the qualifier 'Q' is not one of B L N G T H *, NA or empty"},
      {"identifier too long",
       wide + "1,0,ABCDEFGHIJKLMNOPQ,0,0,1,\n",
       {},
       "t.csv:2:5: the identifier 'ABCDEFGHIJKLMNOPQ' does not fit in 16 bytes"},
      {"character not in the page",
       wide + "1,0,\xE2\x82\xAC,0,0,1,\n",
       {},
       "t.csv:2:5: the identifier '\xE2\x82\xAC' holds '\xE2\x82\xAC' (U+20AC), a character that cp437 does not have; "
       "--encoding names another"},
      {"label too long",
       "row,leading,identifier,integer_1,integer_2,ABCDEFGHI,ABCDEFGHI_q\n",
       {},
       "t.csv:1:44: the label 'ABCDEFGHI' does not fit in 8 bytes"},
      {"leading integer",
       wide + "1,70000,ID,0,0,1,\n",
       {},
       "t.csv:2:3: the leading integer '70000' is not a whole number from -32768 to 32767"},
      {"unclosed quote", wide + "1,0,\"ID,0,0,1,\n", {}, "t.csv:2:5: a quoted field is not closed"},
      {"wrong field count", wide + "1,0,ID,0,0\n", {}, "t.csv:2:1: a row of 5 fields, the header has 7"},
      {"more than 60 columns", many + "\n", {"--position", "d"}, "t.csv:1:"},
      {"position out of range",
       "d,v\n1.5,2\n",
       {"--position", "d", "--scale", "10000"},
       "t.csv:2:1: the position '1.5' scaled lies outside -999 to 9999"},
      {"unknown position column",
       "d,v\n1,2\n",
       {"--position", "depth"},
       "t.csv:1:1: --position names 'depth', which is not among the 2 columns: 'd', 'v'"},
      {"NA without --missing",
       "d,v\n1,NA\n",
       {"--position", "d"},
       "t.csv:2:3: an NA cell in the column 'v' and no --missing VALUE to stand in for it"},
      {"32767 rows", rows_of(32767), {"--position", "d"}, ""},
      {"32768 rows", rows_of(32768), {"--position", "d"}, "t.csv:32769:1: more than 32767 rows"},
      {"the highest position", "d,v\n99.99,1\n", {"--position", "d", "--scale", "100"}, ""},
      {"past the highest",
       "d,v\n100.00,1\n",
       {"--position", "d", "--scale", "100"},
       "t.csv:2:1: the position '100.00' scaled lies outside -999 to 9999"},
      {"the lowest position", "d,v\n-9.99,1\n", {"--position", "d", "--scale", "100"}, ""},
      {"past the lowest",
       "d,v\n-10,1\n",
       {"--position", "d", "--scale", "100"},
       "t.csv:2:1: the position '-10' scaled lies outside -999 to 9999"},
      {"the position by the last column's number", "v,d\n1,5\n", {"--position", "2"}, ""},
      {"one past the last column",
       "v,d\n1,5\n",
       {"--position", "3"},
       "t.csv:1:1: --position names '3', which is not among the 2 columns: 'v', 'd'"},
      {"the identifier by the last column's number", "d,v,id\n5,1,X\n", {"--position", "1", "--id", "3"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::TempDir dir;
    dir.write("t.csv", c.csv);
    std::vector<std::string> args = {"import", "t.csv", "-o", "T.SET"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = cmndata(args, dir.path());
    if (c.message.empty()) {
      // Only the status and the file are checked, because an accepted table may still cause
      // warnings: the 32767 rows, for one, are more than cmnplot draws.
      EXPECT_EQ(r.exit_code, 0) << r.err;
      EXPECT_TRUE(std::filesystem::exists(dir.file("T.SET")));
      continue;
    }
    EXPECT_EQ(r.exit_code, 1);
    // rfind with start 0 can match at the beginning only, so this asks whether the output starts
    // with the message. A case may then give just the place, as the one with too many columns
    // does.
    EXPECT_EQ(r.err.rfind("cmndata: " + c.message, 0), 0u) << r.err.substr(0, 300);
    std::size_t files = 0;
    // Counts whatever lies beside the input, not just T.SET, so that a temporary file with another
    // name would be found too.
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) files += e.path().filename() != "t.csv";
    EXPECT_EQ(files, 0u) << "something was left behind";
  }
}

TEST(CmndataExport, DamagedSetExportsTheRowsBeforeTheDamage) {
  DataSetWriter w;
  // Three rows are announced and one is written, which gives the "row 2 of 3" in the message.
  w.record(header_record(3, 1, {"A"}));
  w.record(RowRecord("ROW1").value(1.5f).bytes());
  // A block with an empty payload is two bytes long, its lead and its trail byte. The offset
  // computed below relies on that and on nothing being written after it.
  w.block(0x9F, "");
  testkit::TempDir dir;
  dir.write("D.SET", w.str());
  const auto r = cmndata({"export", "D.SET", "-o", "d.csv"}, dir.path());
  // Failure is reported although d.csv stays in place with the rows read so far. Import does the
  // reverse and leaves no file when it fails.
  EXPECT_EQ(r.exit_code, 1);
  const std::size_t damage_at = w.size() - 2;  // the lead byte, before its trail byte
  EXPECT_EQ(r.err, "cmndata: D.SET: row 2 of 3: a lead byte of 83 hex or above at byte " + std::to_string(damage_at) +
                       "; the 1 rows before it were exported\n");
  EXPECT_EQ(testkit::read_file(dir.file("d.csv")),
            "row,leading,identifier,position,integer_1,integer_2,A,A_q\n1,0,ROW1,0,0,0,1.5,\n");
}

// Labels written on DOS machines come out as UTF-8 in the page asked for,
// and go back to their bytes.
TEST(CmndataExport, DecodesTheCodePageAskedFor) {
  // The same two labels under three code pages. Byte 99 is the same letter in cp437 and cp850 but
  // a control character in latin1. Byte 9B differs in all three. Byte B0 is a shade block in the
  // first two and the degree sign in latin1.
  const struct {
    const char* encoding;
    const char* header;
  } cases[] = {
      {"cp437", "T\xC3\x96RF,T\xC3\x96RF_q,\xC2\xA2\xE2\x96\x91,\xC2\xA2\xE2\x96\x91_q"},
      {"cp850", "T\xC3\x96RF,T\xC3\x96RF_q,\xC3\xB8\xE2\x96\x91,\xC3\xB8\xE2\x96\x91_q"},
      {"latin1", "T\xC2\x99RF,T\xC2\x99RF_q,\xC2\x9B\xC2\xB0,\xC2\x9B\xC2\xB0_q"},
  };
  DataSetWriter w;
  // A set without rows exports as its header line alone, so the whole output can be compared and
  // just the labels are under test.
  w.record(header_record(0, 2, {"T\x99RF", "\x9B\xB0"}));
  const std::string set = w.final_mark().str();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.encoding);
    testkit::TempDir dir;
    dir.write("A.SET", set);
    const auto r = cmndata({"export", "A.SET", "--encoding", c.encoding}, dir.path());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, std::string("row,leading,identifier,position,integer_1,integer_2,") + c.header + "\n");
    dir.write("a.csv", r.out);
    // There is no descriptor here, so import has to be told the encoding again. With another one
    // the characters would map to other bytes or to none.
    ASSERT_EQ(cmndata({"import", "a.csv", "-o", "B.SET", "--encoding", c.encoding}, dir.path()).exit_code, 0);
    EXPECT_EQ(testkit::read_file(dir.file("B.SET")), set);
  }
}

// What info tells of a set with extra bytes, special values and damage.
TEST(CmndataInfo, TellsWhatIsInside) {
  DataSetWriter w;
  // Two kinds of surplus are put in the header: "xyz" after its fields, reported as 3 bytes beyond
  // them, and eight marked bytes in its unused part.
  w.record(with_unused(header_record(3, 2, {"DEPTH", "T\x99RF"}, "xyz"), "ABCDEFGH"));
  // Three bytes too many make this the one row reported with bytes beyond its fields. The second
  // value is given no qualifier, so column 2 counts only the N of the next row.
  w.record(RowRecord("R1    12").value(1.5f, 'B').value(-2.0f).extra("pad").bytes());
  w.record(RowRecord("R2     3").value(2.5f, 'B').value(std::numeric_limits<float>::infinity(), 'N').bytes());
  // The record is cut to 20 bytes, too short for two values, so reading ends before this row. Its
  // NaN therefore appears in no column summary, and 2 rows are found where 3 are announced.
  w.record(RowRecord("R3").value(std::numeric_limits<float>::quiet_NaN()).cut_to(20).bytes());
  testkit::TempDir dir;
  dir.write("A.SET", w.str());
  const auto text = cmndata({"info", "A.SET"}, dir.path());
  ASSERT_EQ(text.exit_code, 0) << text.err;
  // The whole text is compared, so a changed word or line order fails here. Positions 12 and 3
  // come from characters 5 to 8 of the identifiers. Column 1 averages 1.5 and 2.5 to 2, and the
  // infinity in column 2 is counted but left out of its range.
  EXPECT_EQ(text.out,
            "A.SET: data set\n"
            "rows:    2 found, 3 announced\n"
            "positions: 3 to 12, in order\n"
            "columns: 2\n"
            "header's unused bytes: 41 42 43 44 45 46 47 48\n"
            "bytes beyond the header's fields: 3\n"
            "rows with bytes beyond their fields: 1\n"
            "column 1 'DEPTH': min 1.5, max 2.5, mean 2; qualifiers B=2\n"
            "column 2 'T\xC3\x96RF': min -2, max -2, mean -2, 1 infinite; qualifiers N=1\n"
            "damage: row 3 at byte " +
                std::to_string(w.size()) + ": the row's record is shorter than the row needs\n");
  EXPECT_EQ(text.err, "");  // falling positions are in order too
  const auto json = cmndata({"info", "A.SET", "--json"}, dir.path());
  ASSERT_EQ(json.exit_code, 0);
  // The JSON is checked by fragments, which leaves the order of its keys and the rest of its
  // content free.
  for (const char* key :
       {"\"rows\": 2,", "\"rows_announced\": 3,", "\"columns\": 2,", "\"labels\": [\"DEPTH\", \"T\xC3\x96RF\"]",
        "\"header_unused\": \"4142434445464748\"", "\"infinite\": 1", "\"damage\": {\"row\": 3",
        "\"positions\": {\"least\": 3, \"most\": 12, \"in_order\": true}"}) {
    EXPECT_NE(json.out.find(key), std::string::npos) << key;
  }

  // Positions that turn back: said in the text, the JSON and a warning.
  DataSetWriter turning;
  turning.record(header_record(3, 1, {"DEPTH"}));
  // The position rises from 10 to 20 and falls to 15, so the direction changes at row 3. The first
  // set only fell, from 12 to 3, which counts as in order.
  for (const char* id : {"R1    10", "R2    20", "R3    15"}) turning.record(RowRecord(id).value(1.0f).bytes());
  dir.write("T.SET", turning.str());
  const auto turned = cmndata({"info", "T.SET"}, dir.path());
  EXPECT_NE(turned.out.find("positions: 10 to 20, turning back at row 3\n"), std::string::npos) << turned.out;
  EXPECT_EQ(turned.err,
            "cmndata: T.SET: warning: the positions turn back at row 3 (15 after 20): cmnplot draws the rows in the "
            "order they come, so the curves run back and forth; cmndata import --sort orders the rows by position\n");
  EXPECT_NE(cmndata({"info", "T.SET", "--json"}, dir.path()).out.find("\"in_order\": false"), std::string::npos);
}

// Each column's summary from the kinds of value it holds: finite values
// alone make its range and mean; infinities and NaNs are counted apart.
TEST(CmndataInfo, SummarisesEachColumnFromItsFiniteValues) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The same values are checked in both forms of output. Each expected text is the middle of a
  // line or object whose ends are added in the loop.
  struct Case {
    const char* name;
    std::vector<float> values;
    std::string text;  // after "column 1 'A': "
    std::string json;  // after "\"label\": \"A\", "
  };
  // In the mixed case only 2 and -1 are finite, so the mean is 0.5. In the last case neither 0.1f
  // nor 0.2f is exactly its decimal, and the mean must still be printed as 0.15 without the stray
  // digits.
  const std::vector<Case> cases = {
      {"all NaN",
       {nan, nan},
       "no finite value, 2 NaN",
       "\"min\": null, \"max\": null, \"mean\": null, \"finite\": 0, "
       "\"infinite\": 0, \"nan\": 2"},
      {"infinities alone",
       {inf, -inf},
       "no finite value, 2 infinite",
       "\"min\": null, \"max\": null, \"mean\": null, \"finite\": 0, \"infinite\": 2, \"nan\": 0"},
      {"each kind",
       {nan, 2.0f, -inf, -1.0f},
       "min -1, max 2, mean 0.5, 1 infinite, 1 NaN",
       "\"min\": -1, \"max\": 2, \"mean\": 0.5, \"finite\": 2, \"infinite\": 1, \"nan\": 1"},
      {"a mean single precision holds only near",
       {0.1f, 0.2f},
       "min 0.1, max 0.2, mean 0.15",
       "\"min\": 0.1, \"max\": 0.2, \"mean\": 0.15, \"finite\": 2, \"infinite\": 0, \"nan\": 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DataSetWriter w;
    // The row count is taken from the number of values, so a case can be lengthened without
    // touching anything else.
    w.record(header_record(static_cast<std::int16_t>(c.values.size()), 1, {"A"}));
    for (float v : c.values) w.record(RowRecord("R").value(v).bytes());
    testkit::TempDir dir;
    dir.write("A.SET", w.final_mark().str());
    const auto text = cmndata({"info", "A.SET"}, dir.path());
    // The line break in front and the ending behind pin the text to a whole line, so additional
    // counts between them would not go unnoticed.
    EXPECT_NE(text.out.find("\ncolumn 1 'A': " + c.text + "; no qualifiers\n"), std::string::npos) << text.out;
    const auto json = cmndata({"info", "--json", "A.SET"}, dir.path());
    // The key that follows is part of the text sought. Without it, a count of 2 would also match a
    // count of 20.
    EXPECT_NE(json.out.find("\"label\": \"A\", " + c.json + ", \"qualifiers\""), std::string::npos) << json.out;
  }
}

// cmnplot draws at most 200 rows and 32 columns: info, import and plot warn
// of one more, never of the most.
TEST(CmndataLimits, WarnOfMoreThanCmnplotDrawsFromOnePastTheMostOn) {
  // The three messages are kept apart because each command names its own file and gives its own
  // advice. Import points to the CSV at 1:1 and speaks of data columns, the qualifier columns not
  // being counted.
  struct Case {
    const char* name;
    int rows, columns;
    std::string info, import, plot;  // what each says on standard error
  };
  const std::vector<Case> cases = {
      {"the most rows and columns", 200, 32, "", "", ""},
      {"a row more", 201, 1, "cmndata: A.SET: warning: 201 rows: cmnplot draws at most 200\n",
       "cmndata: a.csv:1:1: warning: 201 rows: cmnplot draws at most 200\n",
       "cmndata: A.SET: warning: 201 rows: cmnplot draws at most 200\n"},
      {"a column more", 1, 33,
       "cmndata: A.SET: warning: 33 columns: cmnplot draws at most 32; choose them with export --columns\n",
       "cmndata: a.csv:1:1: warning: 33 data columns: cmnplot draws at most 32; choose them with --columns\n",
       "cmndata: A.SET: warning: 33 columns: cmnplot draws at most 32; choose them with cmndata export --columns and "
       "import --columns\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::TempDir dir;
    dir.write("A.SET", testkit::plain_data_set(c.rows, c.columns));
    EXPECT_EQ(cmndata({"info", "A.SET"}, dir.path()).err, c.info);
    ASSERT_EQ(cmndata({"export", "A.SET", "-o", "a.csv"}, dir.path()).exit_code, 0);
    EXPECT_EQ(cmndata({"import", "a.csv", "-o", "B.SET"}, dir.path()).err, c.import);
    const std::string plotted = cmndata({"plot", "A.SET", "-o", "out"}, dir.path()).err;
    // Only the beginning is compared, as plot may have more to say after the warning. For an empty
    // expectation this comparison holds for whatever was printed, which is why the next check
    // demands that nothing was.
    EXPECT_EQ(plotted.substr(0, c.plot.size()), c.plot);
    if (c.plot.empty()) {
      EXPECT_EQ(plotted, "");
    }
  }
}

TEST(CmndataCommandLine, HelpVersionAndWrongLines) {
  // Standard output is compared by its beginning, so the help text can grow, but standard error
  // must match in full. A wrong command line gives status 2, unlike the 1 of a command that failed
  // at its work.
  const struct {
    std::vector<std::string> args;
    int status;
    std::string out_start, err;
  } cases[] = {
      {{"--help"}, 0, "Usage: cmndata info DATASET", ""},
      {{"import", "--help"}, 0, "Usage: cmndata import CSV", ""},  // its own part alone
      {{"--version"}, 0, "cmndata " PROJECT_VERSION "\n", ""},
      {{"export"}, 2, "", "cmndata: export needs the data set to read\nTry 'cmndata --help' for more information.\n"},
      {{"import", "a.csv"}, 2, "", "cmndata: import needs -o DATASET\nTry 'cmndata --help' for more information.\n"},
  };
  testkit::TempDir dir;
  for (const auto& c : cases) {
    const auto r = cmndata(c.args, dir.path());
    EXPECT_EQ(r.exit_code, c.status) << c.args[0];
    EXPECT_EQ(r.out.substr(0, c.out_start.size()), c.out_start);
    EXPECT_EQ(r.err, c.err);
  }
}

// Help or a version that cannot be written is no success.
TEST(CmndataCommandLine, HelpAndVersionOnAFullDeviceFail) {
  testkit::TempDir dir;
  // On Linux this device can be opened for writing but refuses each write for lack of space. The
  // descriptor stays owned by this variable and must stay open until the last run below has ended.
  const cmn::UniqueFd full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
  ASSERT_TRUE(full);
  testkit::RunOptions options;
  options.stdout_fd = full.get();
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"export", "--help"}, {"--version"}}) {
    // The size is printed beside the first argument to tell "--help" apart from "export --help"
    // and the like when one of them fails.
    EXPECT_EQ(cmndata(args, dir.path(), options).exit_code, 1) << args.front() << " " << args.size();
  }
}

// Standard output a pipe: the data set, whose row count comes last, still
// arrives whole.
TEST(CmndataImport, WritesADataSetToAPipe) {
  testkit::TempDir dir;
  const std::string set = testkit::plain_data_set(300, 4);
  dir.write("A.SET", set);
  ASSERT_EQ(cmndata({"export", "A.SET", "-o", "a.csv"}, dir.path()).exit_code, 0);
  // A pipe cannot be rewound, so import can't go back to fill in the row count at the front once
  // the rows are written. It has to know the count before the first byte leaves.
  const auto r = cmndata({"import", "a.csv", "-o", "-"}, dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // Compares the captured bytes with the source set, header and closing part included.
  EXPECT_EQ(r.out, set);
}

// A full disk: the message, status 1, and no file in place or beside it.
TEST(CmndataExport, ReportsAFailedWrite) {
  testkit::TempDir dir;
  dir.write("A.SET", testkit::plain_data_set(3, 2));
  // The device is named as the output path here, so the failure concerns export's own file and not
  // its standard output.
  const auto r = cmndata({"export", "A.SET", "-o", "/dev/full"}, dir.path());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "cmndata: /dev/full: No space left on device\n");
  // The second failure comes from a missing input. It must be noticed without B.SET being created,
  // which the count of files below covers together with the first.
  const auto i = cmndata({"import", "missing.csv", "-o", "B.SET"}, dir.path());
  EXPECT_EQ(i.exit_code, 1);
  EXPECT_EQ(i.err, "cmndata: missing.csv: No such file or directory\n");
  std::size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) files += e.path().filename() != "A.SET";
  EXPECT_EQ(files, 0u);
}

TEST(CmndataExport, ReadsACommunicationsFile) {
  testkit::TempDir dir;
  dir.write("A.SET", testkit::plain_data_set(2, 5));
  testkit::RunOptions o;
  o.cwd = dir.path();
  o.input = "A.SET\nA.CMN\n";
  ASSERT_EQ(testkit::run_program(CMNMAKE_PATH, {}, o).exit_code, 0);
  const auto r = cmndata({"export", "A.CMN"}, dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // Values come back with fewer digits than the set had: 61 / 7 = 8.714... is printed as 8.7 and 1
  // / 7 as 0.14. A communications file therefore cannot be compared with the set's own export
  // value for value.
  EXPECT_EQ(r.out,
            "row,leading,identifier,position,integer_1,integer_2,C1,C1_q,C2,C2_q,C3,C3_q,C4,C4_q,C5,C5_q\n"
            "1,0,BH01   0CORE A01,0,0,0,0,B,0.14,L,0.29,N,0.43,G,0.57,T\n"
            "2,0,BH01  10CORE A01,10,1,-1,8.7,B,8.9,L,9,N,9.1,G,9.3,T\n");
}

// Identifiers that any reader takes for numbers unless told otherwise, the
// special values, every qualifier and the blank one, a blank identifier.
std::string number_like_set() {
  DataSetWriter w;
  w.record(header_record(5, 4, {"A", "B", "C", "D"}));
  // A reader that guesses types would turn "0010" into 10 and strip the blanks before -40. The
  // identifiers are shorter than 16 characters except for the blank one.
  const std::vector<std::string> ids = {"     -40", "    1250", "0010", "       7", "                "};
  const std::vector<std::vector<float>> values = {
      {-0.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(), 1.5f},
      {-std::numeric_limits<float>::infinity(), std::numeric_limits<float>::denorm_min(),
       std::numeric_limits<float>::max(), 0.1f},
      {0.0f, -1e-7f, 12345678.0f, -40.0f},
      {7.0f, 1e10f, -0.5f, 2.0f},
      {1.0f, 2.0f, 3.0f, 4.0f}};
  // Twenty qualifiers, four for each of the five rows, taken by r * 4 + c. N falls on column D of
  // rows 1 and 3 and on the whole last row, so --missing N yields scattered gaps as well as a row
  // with no value left.
  const std::string qualifiers = " BLNGTH* BLNGTH*NNNN";
  for (std::size_t r = 0; r < ids.size(); ++r) {
    RowRecord row(ids[r], static_cast<std::int32_t>(r), 0);
    for (std::size_t c = 0; c < 4; ++c) row.value(values[r][c], qualifiers[r * 4 + c]);
    w.record(row.bytes());
  }
  return w.final_mark().str();
}

// What the Table Schema reader must print for a data set (see
// clients/read_table_schema.js): a line per row (wide) or per value (long),
// the identifier as text (given, or its bytes without trailing blanks, which
// must then be plain ASCII), the values' bits (any NaN as the plain one;
// empty, so null, where the qualifier is `missing`), the qualifiers.
std::string table_schema_lines(const std::string& set, bool wide, std::optional<char> missing,
                               const std::vector<std::string>& identifiers_json) {
  testkit::TempDir dir;
  // The expected lines come from reading the set with the dataset library, without going through
  // cmndata's CSV or descriptor.
  dataset::DataSetReader reader(dir.write("A.SET", set).string());
  const int columns = reader.header().column_count;
  const auto quoted = [](char q) { return q == ' ' ? std::string("null") : "\"" + std::string(1, q) + "\""; };
  std::string lines;
  dataset::Row row;
  while (reader.next_row(row)) {
    std::string id;
    if (!identifiers_json.empty()) {
      // rows_read() already counts the row just read, hence the minus one. at() throws if the list
      // given is shorter than the set, so a missing entry cannot go unseen.
      id = identifiers_json.at(static_cast<std::size_t>(reader.rows_read() - 1));
    } else {
      std::string text(row.identifier.data(), row.identifier.size());
      // For a blank identifier find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
      // text is erased and the row is described as null.
      text.erase(text.find_last_not_of(' ') + 1);
      // No JSON escaping is done here, so characters that would need it or a code page are
      // reported and the caller has to supply the JSON. EXPECT is required, since ASSERT returns
      // without a value and would not compile in a function returning a string.
      for (char ch : text) EXPECT_TRUE(ch >= 0x20 && ch < 0x7F && ch != '"' && ch != '\\') << "give it as JSON";
      id = text.empty() ? "null" : "\"" + text + "\"";
    }
    // The kind that follows the identifier tells a true null from text, and the caller later uses
    // the word string to find its place in the line.
    id += id == "null" ? " null" : " string";
    std::vector<std::string> bits, qualifiers;
    for (int c = 0; c < columns; ++c) {
      std::uint32_t b = std::bit_cast<std::uint32_t>(row.values[static_cast<std::size_t>(c)]);
      if ((b & 0x7F800000u) == 0x7F800000u && (b & 0x007FFFFFu) != 0) b = 0x7FC00000;
      char h[16];
      std::snprintf(h, sizeof h, "%08x", b);
      const char q = row.qualifiers[static_cast<std::size_t>(c)];
      // The qualifier decides, not the value: with 'N' as the missing mark, 1.5 with qualifier N
      // is expected as null. The qualifier itself is still listed.
      bits.push_back(missing && q == *missing ? "null" : h);
      qualifiers.push_back(quoted(q));
    }
    // A wide line gives the identifier once, then all the values, then all the qualifiers. In the
    // long form the identifier is repeated for each value with its qualifier beside it.
    if (wide) {
      lines += id;
      for (const std::string& b : bits) lines += " " + b;
      for (const std::string& q : qualifiers) lines += " " + q;
      lines += "\n";
    } else {
      for (int c = 0; c < columns; ++c) {
        lines += id + " " + bits[static_cast<std::size_t>(c)] + " " + qualifiers[static_cast<std::size_t>(c)] + "\n";
      }
    }
  }
  return lines;
}

// Rows at the whole positions 0, 1, 2, ... but row `fraction_at` (from 0), at 12.5.
std::string positions_set(int rows, int fraction_at) {
  // Passing -1 for fraction_at matches no row and gives whole positions throughout.
  DataSetWriter w;
  w.record(header_record(static_cast<std::int16_t>(rows), 1, {"A"}));
  for (int r = 0; r < rows; ++r) {
    char whole[16];
    // Padded to four characters so that the identifier keeps its 16, which holds for up to 10000
    // rows. "12.5" has the same width.
    std::snprintf(whole, sizeof whole, "%4d", r);
    const std::string position = r == fraction_at ? "12.5" : whole;
    w.record(RowRecord("BH01" + position + "CORE A01").value(1.0f).bytes());
  }
  return w.final_mark().str();
}

// The Table Schema reader of the frictionless project (npm's tableschema,
// installed by scripts/setup.sh from clients/package-lock.json) reads the
// CSV through cmndata's descriptor alone: the schema is valid, every row
// passes its types and constraints, every identifier comes as text with its
// blanks, every value as a number to the bit.
TEST(CmndataTableSchemaClient, ReadsEveryIdentifierAsTextAndEveryValueAsANumber) {
  const std::filesystem::path clients = TABLE_SCHEMA_CLIENTS;
  std::string missing;
  // Started through env so that node is looked up on the PATH. The package is checked only once
  // node is known to run, and just one reason is reported.
  if (testkit::run_program("/usr/bin/env", {"node", "--version"}).exit_code != 0) {
    missing = "no node (Node.js 20) to run the Table Schema reader";
  } else if (!std::filesystem::exists(clients / "node_modules/tableschema/package.json")) {
    missing = "the Table Schema reader is not installed: bash scripts/setup.sh installs it (npm ci in " +
              clients.string() + ")";
  }
  if (!missing.empty()) {
    if (clients_required()) FAIL() << missing;
    GTEST_SKIP() << missing;
  }
  // The special set's identifiers as cp437 text: NUL as U+FFFD, the blank
  // one missing.
  const std::vector<std::string> special_ids = {
      "\"BH010000CORE A01\"", "\"\xEF\xBF\xBDID\xC3\x9F\xC3\xBC\xC3\x9C\\n\\\"x,yabc\xEF\xBF\xBD\xEF\xBF\xBD\"",
      "null"};
  // The fields wide and missing must agree with the options in export_args: they tell
  // table_schema_lines() what the options tell cmndata. An empty identifiers_json has the
  // identifiers derived from the set itself.
  struct Case {
    const char* name;
    std::string set;
    std::vector<std::string> export_args;
    bool wide;
    std::optional<char> missing;
    std::vector<std::string> identifiers_json;
    // A position declared a number is among the numbers it prints: its bits
    // for each row (none for positions declared integers).
    std::vector<std::string> position_bits = {};
  };
  // The last case has positions 0, 12.5 and 2, whose single-precision bits are the three words
  // given.
  const std::vector<Case> cases = {
      {"sample, wide", sample_set(), {}, true, {}, {}},
      {"sample, long", sample_set(), {"--layout", "long"}, false, {}, {}},
      {"numbers in identifiers, wide", number_like_set(), {}, true, {}, {}},
      {"numbers in identifiers, long", number_like_set(), {"--layout", "long"}, false, {}, {}},
      {"missing cells", number_like_set(), {"--missing", "N"}, true, 'N', {}},
      {"missing cells, long", number_like_set(), {"--missing", "N", "--layout", "long"}, false, 'N', {}},
      {"tab-separated", number_like_set(), {"--tsv"}, true, {}, {}},
      {"semicolons and decimal commas", number_like_set(), {"--delimiter", ";", "--decimal", ","}, true, {}, {}},
      {"special values, wide", special_set(), {}, true, {}, special_ids},
      {"special values, long", special_set(), {"--layout", "long"}, false, {}, special_ids},
      // A reader refuses a fraction in a field declared an integer.
      {"a fraction among whole positions", positions_set(3, 1), {}, true, {}, {}, {"00000000", "41480000", "40000000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::TempDir dir;
    dir.write("A.SET", c.set);
    std::vector<std::string> args = {"export", "A.SET", "-o", "a.csv", "--meta", "a.json"};
    args.insert(args.end(), c.export_args.begin(), c.export_args.end());
    const auto exported = cmndata(args, dir.path());
    ASSERT_EQ(exported.exit_code, 0) << exported.err;
    testkit::RunOptions options;
    // Starting node and loading its packages can take a while, so the run is given a minute.
    options.timeout = std::chrono::seconds(60);
    const auto r = testkit::run_program(
        "/usr/bin/env", {"node", (clients / "read_table_schema.js").string(), (dir.path() / "a.json").string()},
        options);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::string expected = table_schema_lines(c.set, c.wide, c.missing, c.identifiers_json);
    std::size_t line = 0;
    for (const std::string& bits : c.position_bits) {
      // Puts the bits of the position in front of the values, one line at a time. The 8 is the
      // length of " string ", so the first line changes from "... string 3f800000 null" to "...
      // string 00000000 3f800000 null". It relies on each identifier being text, for a null one
      // has no such word.
      const std::size_t after_type = expected.find(" string ", line) + 8;
      expected.insert(after_type, bits + " ");
      // Moves on to the next line, so that the following search cannot find the same row again.
      line = expected.find('\n', after_type) + 1;
    }
    EXPECT_EQ(r.out, expected);
  }
}

// The position is declared an integer only where every row's is whole: a
// Table Schema reader refuses a fraction in an integer field. One fraction
// in the first of many chunks of rows is enough to make it a number.
TEST(CmndataExport, DeclaresThePositionANumberWhereOneHasAFraction) {
  const auto set_of = positions_set;
  struct Case {
    const char* name;
    std::string set;
    std::vector<std::string> args;
    const char* type;
  };
  // The index counts from 0, so 299 is the last of 300 rows. A fraction there is met after the
  // other rows have been seen whole, and one in row 0 must not be forgotten by the chunks that
  // follow.
  const std::vector<Case> cases = {
      {"whole positions", set_of(300, -1), {}, "integer"},
      {"a fraction in the first row of many chunks", set_of(300, 0), {}, "number"},
      {"a fraction in the last row", set_of(300, 299), {}, "number"},
      {"a fraction, the long layout", set_of(3, 0), {"--layout", "long"}, "number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::TempDir dir;
    dir.write("A.SET", c.set);
    std::vector<std::string> args = {"export", "A.SET", "-o", "a.csv", "--meta", "a.json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = cmndata(args, dir.path());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Name and type are sought as one piece of text, so the type of another field cannot satisfy
    // the check.
    EXPECT_NE(testkit::read_file(dir.file("a.json"))
                  .find(std::string("{\"name\": \"position\", \"type\": \"") + c.type + "\"}"),
              std::string::npos);
  }
}

// Several thousand rows, their text made and read by many workers at once,
// come out whole and in order: every row's line as a single worker writes it.
TEST(CmndataRoundTrip, ManyChunksAtOnceKeepEveryRowInOrder) {
  testkit::TempDir dir;
  const int rows = 5000;
  dir.write("A.SET", testkit::plain_data_set(rows, 3));
  ASSERT_EQ(cmndata({"export", "A.SET", "-o", "a.csv"}, dir.path()).exit_code, 0);
  std::string expected = "row,leading,identifier,position,integer_1,integer_2,C1,C1_q,C2,C2_q,C3,C3_q\n";
  for (int r = 0; r < rows; ++r) {
    // Positions wrap to stay within four digits: row index 999 gives 9990, 1000 gives 0 and 1234
    // gives 2340. The descriptor-free import below thus also meets positions that turn back.
    const std::string depth = std::to_string(10 * r % 10000);
    expected += std::to_string(r + 1) + ",0,BH01" + std::string(4 - depth.size(), ' ') + depth + "CORE A01," + depth +
                "," + std::to_string(r) + "," + std::to_string(-r);
    for (int c = 0; c < 3; ++c) {
      char value[32];
      const float v = static_cast<float>(r * 61 + c) / 7.0f;
      // Nine significant digits are enough to bring a single-precision number back exactly, though
      // the text may be longer than the one cmndata writes.
      std::snprintf(value, sizeof value, "%.9g", static_cast<double>(v));
      // The shortest text is checked elsewhere; here the value read back.
      expected += std::string(",") + value + "," + std::string(1, "BLNGTH* "[c % 8]);
    }
    expected += "\n";
  }
  const std::string csv = testkit::read_file(dir.file("a.csv"));
  // Line by line: the row numbers and identifiers in order, the values equal.
  std::size_t at = 0, want = 0;
  int line = 0;
  // Stops when either text ends. A CSV that is too short therefore shows up in the line count
  // after the loop and not here.
  while (at < csv.size() && want < expected.size()) {
    const std::string got = csv.substr(at, csv.find('\n', at) - at);
    const std::string exp = expected.substr(want, expected.find('\n', want) - want);
    at = csv.find('\n', at) + 1;
    want = expected.find('\n', want) + 1;
    // The header is compared as a whole. The increment makes line the number of the line in the
    // file, counted from 1, in the messages below.
    if (line++ == 0) {
      EXPECT_EQ(got, exp);
      continue;
    }
    std::vector<std::string> g, e;
    // Splitting at bare commas is enough because no field of this set needs quoting. The bound is
    // p <= size, so that an empty field after the last comma is kept: "1.5," gives "1.5" and "".
    for (std::size_t p = 0, q; p <= got.size(); p = q + 1)
      g.push_back(got.substr(p, (q = std::min(got.find(',', p), got.size())) - p));
    for (std::size_t p = 0, q; p <= exp.size(); p = q + 1)
      e.push_back(exp.substr(p, (q = std::min(exp.find(',', p), exp.size())) - p));
    // Guards the loop below, which indexes both lists by the length of the first.
    ASSERT_EQ(g.size(), e.size()) << "line " << line;
    for (std::size_t k = 0; k < g.size(); ++k) {
      // Fields 0 to 5 are the fixed columns. From 6 on, values stand at even places and their
      // qualifiers at odd ones, so 6, 8 and 10 are compared as numbers and the rest as text.
      if (k >= 6 && k % 2 == 0) {
        EXPECT_EQ(std::stof(g[k]), std::stof(e[k])) << "line " << line << ", field " << k;
      } else {
        EXPECT_EQ(g[k], e[k]) << "line " << line << ", field " << k;
      }
    }
  }
  // The header and 5000 rows. This catches lines lost at the end, which the loop would have passed
  // over.
  EXPECT_EQ(line, rows + 1);
  // And import reads them back in the same order, to the byte.
  ASSERT_EQ(cmndata({"import", "a.csv", "-o", "B.SET"}, dir.path()).exit_code, 0);
  // A fresh call builds the same set again, so the import is measured against the generator and
  // not against a file the commands had access to.
  EXPECT_EQ(testkit::read_file(dir.file("B.SET")), testkit::plain_data_set(rows, 3));
}

}  // namespace
