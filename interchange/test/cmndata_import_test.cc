// cmndata import on tables as users have them: each case a small table, the
// command line, and what the user must see: the status, every line said on
// standard error, and the data set made (as export writes it back).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "interchange/test/cmndata_program.h"
#include "testkit/temp_dir.h"

namespace {

// Runs the cmndata program on small tables and checks what a user would meet: the exit status, the
// lines on standard error and the files left behind. Most situations are rows of one list, which a
// single test walks: it writes the row's files, imports t.csv into T.SET, checks the outcome and,
// where the row gives an export, exports T.SET and compares the text. The other tests chain
// several runs in one folder, where a later run reads the data set or descriptor an earlier one
// made, so the order of their calls matters. No test depends on another, as each works in
// temporary folders of its own.
struct Case {
  // Shown by SCOPED_TRACE beside any failure, so it should tell the cases apart on its own.
  const char* name;
  // The key is the file name inside the case's folder, the value its exact bytes. Input that is
  // not UTF-8 is therefore spelled with \x escapes.
  std::map<std::string, std::string> files;  // t.csv and what goes beside it
  std::vector<std::string> args;             // after "import t.csv -o T.SET"
  // In these cases 0 is a table taken, perhaps with warnings, 1 a refusal, and 2 the option
  // --columns given beside --meta. Any status but 0 also demands that no T.SET exists afterwards.
  int status;
  std::vector<std::string> said;  // each a line of standard error, after "cmndata: "
  // Export spells out what import made of each cell: the pair "-1,N" is a missing cell filled from
  // --missing -1,N, and "2," is the value 2 with an empty qualifier.
  std::string exported;           // the export of T.SET; empty: not compared
};

std::string long_ids(int rows) {
  std::string csv = "id,depth,v\n";
  for (int r = 0; r < rows; ++r) csv += "CORE_NUMBER_" + std::to_string(1000 + r) + "X," + std::to_string(r) + ",1\n";
  return csv;
}

// The header export writes in the wide layout for a single value column A, with its qualifiers in
// A_q. It is a std::string so that a case can append its rows with +. The columns in the expected
// messages are counted along this text, so changing it moves them: A_q starts at column 55, for
// instance.
const std::string kWide = "row,leading,identifier,position,integer_1,integer_2,A,A_q\n";

// Builds the whole list anew on each call. When adding a case, take the columns of its expected
// messages from the table's own text, and leave the export empty only where the messages and the
// status say enough.
std::vector<Case> cases() {
  // Some numbers behind the expectations. Halves round away from zero: 17.825 times 100 is 1782.5
  // and gives 1783, where rounding to even would give 1782. A label holds 8 bytes, so 'Saxifraga
  // spp1' and 'Saxifraga spp2' both become 'Saxifrag', and the second is told apart by its first
  // six characters and _2, 'Saxifr_2'. Characters 5 to 8 of an identifier carry the position:
  // 'BH01  10' says 10, so a position column of 12 is refused. For 200 long identifiers five
  // warnings of a kind are shown and 195 rows remain.
  return {
      // The dialect.
      {"write.csv2 found by itself",
       {{"t.csv", "\"\";\"depth\";\"Pinus\"\n\"1\";0,5;12,25\n\"2\";1;NA\n"}},
       {"--position", "depth", "--missing", "-1,N"},
       0,
       {"t.csv: the delimiter ';' and the decimal mark ',' found in the first lines; --delimiter and --decimal choose "
        "others",
        "t.csv:1:1: warning: the first column has no name, as R writes its row names: it is left out",
        "t.csv:2:5: warning: the depth 0,5 is 0.5, not whole: its position is 1"},
       "row,leading,identifier,position,integer_1,integer_2,Pinus,Pinus_q\n1,0,       1,1,0,0,12.25,\n"
       "2,0,       1,1,0,0,-1,N\n"},
      {"a tab-separated table",
       {{"t.csv", "depth\tPinus\n1\t2.5\n"}},
       {"--position", "depth"},
       0,
       {"t.csv: the delimiter tab found in the first lines; --delimiter and --decimal choose others"},
       ""},
      {"cut alike by two delimiters",
       {{"t.csv", "a,b;c\n1,2;3\n"}},
       {"--position", "a"},
       1,
       {"t.csv:1:1: the first lines are cut alike by ',' and ';': say which with --delimiter ',' or --delimiter ';'"},
       ""},
      {"a command line against its descriptor",
       {{"t.csv", kWide}, {"t.json", "{\"dialect\": {\"delimiter\": \";\"}, \"cmndata\": {\"version\": 2}}"}},
       {"--meta", "t.json", "--delimiter", ","},
       1,
       {"--delimiter ',' contradicts the descriptor t.json, which records ';'; leave the option out"},
       ""},
      {"Excel's Windows-1252",
       {{"t.csv", "depth,\xC4rt \xB5m,Lac L\xE9man\n1,2,3\n"}},
       {"--position", "depth", "--input-encoding", "windows-1252"},
       0,
       {"t.csv:1:14: warning: the label 'Lac L\xC3\xA9man' is cut to its first 8 bytes, 'Lac L\xC3\xA9ma'"},
       "row,leading,identifier,position,integer_1,integer_2,\xC3\x84rt \xC2\xB5m,\xC3\x84rt \xC2\xB5m_q,"
       "Lac L\xC3\xA9ma,Lac L\xC3\xA9ma_q\n1,0,       1,1,0,0,2,,3,\n"},
      {"Windows-1252 read as UTF-8",
       {{"t.csv", "depth,\xC4rt\n1,2\n"}},
       {"--position", "depth"},
       1,
       {"t.csv:1:7: the label is not UTF-8 text; a table saved by Excel is most likely in Windows-1252: "
        "--input-encoding windows-1252"},
       ""},
      // The user's depth.
      {"rounding on the decimal text",
       {{"t.csv", "depth,v\n17.825,1\n17.835,2\n"}},
       {"--position", "depth", "--scale", "100"},
       0,
       {"t.csv:2:1: warning: the depth 17.825 times the scale is 1782.5, not whole: its position is 1783",
        "t.csv:3:1: warning: the depth 17.835 times the scale is 1783.5, not whole: its position is 1784"},
       ""},
      {"depths that land on one position",
       {{"t.csv", "depth,v\n0.05,1\n0.10,2\n0.15,3\n"}},
       {"--position", "depth"},
       0,
       {"t.csv:3:1: warning: the depths 0.05 (line 2) and 0.10 both land on the position 0: --scale 100 keeps them "
        "apart"},
       ""},
      {"an empty depth",
       {{"t.csv", "depth,v\n1,2\n,3\n"}},
       {"--position", "depth", "--missing", "-1"},
       1,
       {"t.csv:3:1: an empty depth in the column 'depth': every row needs its depth, where cmnplot places it"},
       ""},
      {"an NA depth",
       {{"t.csv", "v,depth\n2,NA\n"}},
       {"--position", "depth", "--missing", "-1"},
       1,
       {"t.csv:2:3: an NA depth in the column 'depth': every row needs its depth, where cmnplot places it"},
       ""},
      // Renames without narrowing.
      {"every clash in one refusal",
       {{"t.csv", "d,Saxifraga spp1,Saxifraga spp2,Salix herbacea,Salix herbaceum\n1,2,3,4,5\n"}},
       {"--position", "d"},
       1,
       {"t.csv:1:18: the columns 'Saxifraga spp1' and 'Saxifraga spp2' would both be labelled 'Saxifrag'; the "
        "columns 'Salix herbacea' and 'Salix herbaceum' would both be labelled 'Salix he': keep every column with "
        "--rename 'Saxifraga spp2=Saxifr_2' --rename 'Salix herbaceum=Salix _2' (8 characters at most), or "
        "--labels unique"},
       ""},
      {"the command the refusal gives",
       {{"t.csv", "d,Saxifraga spp1,Saxifraga spp2,Salix herbacea,Salix herbaceum\n1,2,3,4,5\n"}},
       {"--position", "d", "--rename", "Saxifraga spp2=Saxifr_2", "--rename", "Salix herbaceum=Salix _2"},
       0,
       {},
       "row,leading,identifier,position,integer_1,integer_2,Saxifrag,Saxifrag_q,Saxifr_2,Saxifr_2_q,Salix he,"
       "Salix he_q,Salix _2,Salix _2_q\n1,0,       1,1,0,0,2,,3,,4,,5,\n"},
      {"labels made unique",
       {{"t.csv", "d,Saxifraga spp1,Saxifraga spp2\n1,2,3\n"}},
       {"--position", "d", "--labels", "unique"},
       0,
       {"t.csv:1:18: warning: the label 'Saxifrag' of the column 'Saxifraga spp2' is made 'Saxifr_2', as another "
        "column has it"},
       "row,leading,identifier,position,integer_1,integer_2,Saxifrag,Saxifrag_q,Saxifr_2,Saxifr_2_q\n"
       "1,0,       1,1,0,0,2,,3,\n"},
      {"two header columns of one name",
       {{"t.csv", "depth,v,v\n1,2,3\n"}},
       {"--position", "depth"},
       1,
       {"t.csv:1:9: the columns 'v' and 'v' would both be labelled 'v': keep every column with --rename '3=v_2' (8 "
        "characters at most), or --labels unique"},
       ""},
      {"a clash of names holding =",
       {{"t.csv", "depth,Sax=spp1x,Sax=spp1y\n1,2,3\n"}},
       {"--position", "depth"},
       1,
       {"t.csv:1:17: the columns 'Sax=spp1x' and 'Sax=spp1y' would both be labelled 'Sax=spp1': keep every column "
        "with --rename '3=Sax=sp_2' (8 characters at most), or --labels unique"},
       ""},
      {"names holding = and , quoted",
       {{"t.csv", "depth,a=b,\"c,d\"\n1,2,3\n"}},
       {"--position", "depth", "--rename", "\"a=b\"=AB", "--columns", "\"a=b\",\"c,d\""},
       0,
       {},
       "row,leading,identifier,position,integer_1,integer_2,AB,AB_q,\"c,d\",\"c,d_q\"\n1,0,       1,1,0,0,2,,3,\n"},
      // The smaller ones.
      {"a header and no rows",
       {{"t.csv", "d,v\n"}},
       {"--position", "d"},
       0,
       {"t.csv:1:1: warning: the table has a header and no rows: the data set holds none"},
       ""},
      {"a trailing delimiter and an empty last line",
       {{"t.csv", "d;v;\n1;2;\n\n"}},
       {"--position", "d"},
       0,
       {"t.csv: the delimiter ';' found in the first lines; --delimiter and --decimal choose others",
        "t.csv:1:5: warning: the header ends with a delimiter: the empty column after it is left out"},
       "row,leading,identifier,position,integer_1,integer_2,v,v_q\n1,0,       1,1,0,0,2,\n"},
      {"an empty line inside",
       {{"t.csv", "d,v\n1,2\n\n2,3\n"}},
       {"--position", "d"},
       1,
       {"t.csv:3:1: an empty line inside the table: a row of 1 fields, the header has 2"},
       ""},
      {"a column of zones",
       {{"t.csv", "d,zone,v\n1,Zone 3,2\n"}},
       {"--position", "d"},
       1,
       {"t.csv:2:3: 'Zone 3' in the column 'zone' is not a number of single precision: leave the column out with "
        "--columns, or take it as the identifiers with --id"},
       ""},
      {"below the least subnormal",
       {{"t.csv", "d,v\n1,1e-50\n"}},
       {"--position", "d"},
       0,
       {"t.csv:2:3: warning: '1e-50' is below the least single-precision value: it is 0"},
       ""},
      // Nothing lost.
      {"a row taken out under a sidecar of cmndata 1.0",
       {{"t.csv", kWide + "1,0,ID,,0,0,1,\n3,0,ID,,0,0,1,\n"},
        {"t.json", "{\"cmndata_sidecar\": 1, \"encoding\": \"cp437\", \"rows_announced\": 3}"}},
       {"--meta", "t.json"},
       1,
       {"t.csv: row 2 of the 3 rows the descriptor t.json announces is not in the CSV: it was taken out since"},
       ""},
      {"a row taken out under a descriptor without its rows",
       {{"t.csv", kWide + "1,0,ID,,0,0,1,\n3,0,ID,,0,0,1,\n"},
        {"t.json", "{\"cmndata\": {\"version\": 2, \"rows_announced\": 3}}"}},
       {"--meta", "t.json"},
       1,
       {"t.csv: row 2 of the 3 rows the descriptor t.json announces is not in the CSV: it was taken out since"},
       ""},
      {"kept bytes of a row the CSV lacks under a sidecar of 1.0",
       {{"t.csv", kWide + "1,0,ID,,0,0,1,\n2,0,ID,,0,0,1,\n"},
        {"t.json",
         "{\"cmndata_sidecar\": 1, \"encoding\": \"cp437\", \"rows_announced\": 2, \"rows\": [{\"row\": 5, \"nans\": "
         "[{\"column\": 1, \"bits\": \"7fc00001\"}]}]}"}},
       {"--meta", "t.json"},
       1,
       {"t.csv: the descriptor t.json keeps bytes of row 5, which the CSV does not hold"},
       ""},
      {"a column the descriptor describes beyond the header",
       {{"t.csv", kWide + "1,0,ID,,0,0,1,\n"},
        {"t.json",
         "{\"schema\": {\"fields\": [{\"name\": \"row\"}, {\"name\": \"leading\"}, {\"name\": \"identifier\"}, "
         "{\"name\": \"position\"}, {\"name\": \"integer_1\"}, {\"name\": \"integer_2\"}, {\"name\": \"A\"}, "
         "{\"name\": \"A_q\"}, {\"name\": \"B\"}]}, \"cmndata\": {\"version\": 2, \"rows_announced\": 1}}"}},
       {"--meta", "t.json"},
       1,
       {"t.csv:1:55: the header lacks the column 'B' that the descriptor t.json describes"},
       ""},
      {"a kept row 0",
       {{"t.csv", kWide + "1,0,ID,,0,0,1,\n"},
        {"t.json", "{\"cmndata\": {\"version\": 2, \"rows_announced\": 1, \"kept\": [{\"row\": 0}]}}"}},
       {"--meta", "t.json"},
       1,
       {"t.json:1:68: a whole number from 1 to 32767 expected"},
       ""},
      {"a kept row below 0",
       {{"t.csv", kWide + "1,0,ID,,0,0,1,\n"},
        {"t.json", "{\"cmndata\": {\"version\": 2, \"rows_announced\": 1, \"kept\": [{\"row\": -3}]}}"}},
       {"--meta", "t.json"},
       1,
       {"t.json:1:69: a whole number from 1 to 32767 expected"},
       ""},
      {"a row column of 0 under a descriptor",
       {{"t.csv", kWide + "0,0,ID,,0,0,1,\n"}, {"t.json", "{\"cmndata\": {\"version\": 2, \"rows_announced\": 1}}"}},
       {"--meta", "t.json"},
       1,
       {"t.csv:2:1: row 0 is not a row of the table the descriptor t.json describes (rows 1 to 32767)"},
       ""},
      {"--columns beside --meta",
       {{"t.csv", kWide + "1,0,ID,,0,0,1,\n"}, {"t.json", "{\"cmndata\": {\"version\": 2, \"rows_announced\": 1}}"}},
       {"--meta", "t.json", "--columns", "A"},
       2,
       {"--meta restores an exported data set; it does not go with --position, --id, --columns or --rename"},
       ""},
      // Long tables.
      {"a long table of two cores",
       {{"t.csv",
         "core,depth,taxon,count\nA,0.5,Pinus,10\nA,0.5,Quercus,2\nA,1.0,Pinus,12\nB,0.5,Pinus,3\n"
         "B,0.5,Quercus,4\nB,1.0,Quercus,5\n"}},
       {"--layout", "long", "--depth", "depth", "--variable", "taxon", "--value", "count", "--id", "core", "--scale",
        "10", "--missing", "-1,N"},
       0,
       {},
       "row,leading,identifier,position,integer_1,integer_2,Pinus,Pinus_q,Quercus,Quercus_q\n"
       "1,0,A      5,5,0,0,10,,2,\n2,0,A     10,10,0,0,12,,-1,N\n3,0,B      5,5,0,0,3,,4,\n"
       "4,0,B     10,10,0,0,-1,N,5,\n"},
      {"two cores at the same depths, their lines in turn",
       {{"t.csv", "core,depth,taxon,count\nA,0.5,Pinus,10\nB,0.5,Pinus,3\nA,0.5,Quercus,2\nB,0.5,Quercus,4\n"}},
       {"--layout", "long", "--depth", "depth", "--variable", "taxon", "--value", "count", "--id", "core", "--scale",
        "10"},
       0,
       {},
       "row,leading,identifier,position,integer_1,integer_2,Pinus,Pinus_q,Quercus,Quercus_q\n"
       "1,0,A      5,5,0,0,10,,2,\n2,0,B      5,5,0,0,3,,4,\n"},
      {"an empty depth of a long table",
       {{"t.csv", "taxon,depth,count\nPinus,1,10\nPinus,,11\n"}},
       {"--layout", "long", "--depth", "depth", "--variable", "taxon", "--value", "count"},
       1,
       {"t.csv:3:7: an empty depth in the column 'depth': every row needs its depth, where cmnplot places it"},
       ""},
      {"our own long export without its descriptor",
       {{"t.csv",
         "row,identifier,position,column,label,value,qualifier\n1,BH01  10,10,1,WATER,1.5,B\n"
         "1,BH01  10,10,2,CLAY,2,\n"}},
       {},
       0,
       {},
       "row,leading,identifier,position,integer_1,integer_2,WATER,WATER_q,CLAY,CLAY_q\n1,0,BH01  10,10,0,0,1.5,B,2,\n"},
      {"an empty line inside a long table",
       {{"t.csv", "depth,taxon,count\n1,Pinus,10\n\n2,Pinus,11\n"}},
       {"--layout", "long", "--depth", "depth", "--variable", "taxon", "--value", "count"},
       1,
       {"t.csv:3:1: an empty line inside the table: a row of 1 fields, the header has 3"},
       ""},
      {"a long value given twice",
       {{"t.csv", "depth,taxon,count\n1,Pinus,10\n1,Quercus,1\n1,Pinus,11\n"}},
       {"--layout", "long", "--depth", "depth", "--variable", "taxon", "--value", "count"},
       1,
       {"t.csv:4:3: the value of 'Pinus' at the depth 1 is given twice: on line 2 and here"},
       ""},
      {"a long combination no line gives",
       {{"t.csv", "depth,taxon,count\n1,Pinus,10\n2,Quercus,1\n"}},
       {"--layout", "long", "--depth", "depth", "--variable", "taxon", "--value", "count"},
       1,
       {"t.csv:1:1: the value of 'Quercus' at the depth 1 is given on no line, and no --missing VALUE stands in for "
        "it"},
       ""},
      {"a long table without its columns named",
       {{"t.csv", "depth,taxon,count\n1,Pinus,10\n"}},
       {"--layout", "long", "--depth", "depth"},
       1,
       {"--layout long needs all of --depth, --variable and --value"},
       ""},
      // Faults a planted mistake would let through.
      {"one field more than the header",
       {{"t.csv", "d,v\n1,2,3\n"}},
       {"--position", "d"},
       1,
       {"t.csv:2:1: a row of 3 fields, the header has 2"},
       ""},
      {"a thousands mark under a decimal comma",
       {{"t.csv", "d;v\n1;1.234\n"}},
       {"--position", "d", "--delimiter", ";", "--decimal", ","},
       1,
       {"t.csv:2:3: '1.234' in the column 'v' is not a number of single precision with a decimal comma (the '.' of a "
        "thousands mark?)"},
       ""},
      {"a position the identifier does not give",
       {{"t.csv", kWide + "1,0,BH01  10,12,0,0,1,\n"}},
       {},
       1,
       {"t.csv:2:14: the position 12 does not agree with the identifier, whose characters 5 to 8 give 10: the "
        "identifier was most likely read as a number and written back changed; read it as text (pandas: "
        "dtype={\"identifier\": str}; R: colClasses = c(identifier = \"character\"); readr: col_types = "
        "cols(identifier = \"c\"), trim_ws = FALSE)"},
       ""},
      {"a qualifier of two letters",
       {{"t.csv", kWide + "1,0,ID,,0,0,1,BX\n"}},
       {},
       1,
       {"t.csv:2:15: the qualifier 'BX' is not one of B L N G T H *, NA or empty"},
       ""},
      {"a value column without its _q",
       {{"t.csv", "row,leading,identifier,integer_1,integer_2,A\n1,0,ID,0,0,1\n"}},
       {},
       1,
       {"t.csv:1:34: the columns 'integer_1' and 'integer_2' would both be labelled 'integer_': keep every column "
        "with --rename 'integer_2=intege_2' (8 characters at most), or --labels unique"},
       ""},
      {"identifiers cut, five of each kind shown",
       {{"t.csv", long_ids(200)}},
       {"--id", "id", "--position", "depth"},
       0,
       {"t.csv:6:1: warning: the identifier 'CORE_NUMBER_1004X' is cut to its first 16 bytes",
        "t.csv:6:1: warning: characters 5 to 8 of the identifier 'CORE_NUMBER_1004X' are overwritten by the "
        "position, where cmnplot reads it",
        "t.csv: warning: and 195 more rows so"},
       ""},
      {"exactly five of a kind",
       {{"t.csv", long_ids(5)}},
       {"--id", "id"},
       0,
       {"t.csv:6:1: warning: the identifier 'CORE_NUMBER_1004X' is cut to its first 16 bytes"},
       ""},
  };
}

// Every line said, in any order, and nothing else.
void expect_said(const std::string& err, const std::vector<std::string>& said) {
  // Standard error is cut into lines without their newlines, so that an expected message is
  // compared with a whole line and not found as a part of a longer one. Empty output gives no
  // lines.
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < err.size();) {
    const std::size_t end = err.find('\n', at);
    // For a last line without a newline, end is npos and the count becomes a huge number, which
    // substr limits to the rest of the text.
    lines.push_back(err.substr(at, end - at));
    // Moving to err.size() after such a last line ends the loop; npos + 1 would wrap to 0 and
    // start again from the top.
    at = end == std::string::npos ? err.size() : end + 1;
  }
  // The program's own prefix is added here, which keeps it out of every case. The whole of
  // standard error is printed on a miss, since the usual cause is a message worded or placed
  // slightly differently.
  for (const std::string& s : said) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), "cmndata: " + s), lines.end()) << "not said: " << s << "\n" << err;
  }
}

TEST(CmndataImportTables, EachIsTakenOrRefusedAsAUserExpects) {
  // The checks in this loop are EXPECT and not ASSERT, so one failing case does not hide the
  // results of those after it.
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    // A new folder for each case: a T.SET or t.json left by an earlier one would otherwise upset
    // the check that a refusal leaves no data set, or be read by mistake.
    testkit::TempDir dir;
    for (const auto& [name, bytes] : c.files) dir.write(name, bytes);
    // The table and the output have the same names in every case, which is why the messages can be
    // written out in full with "t.csv" in them.
    std::vector<std::string> args = {"import", "t.csv", "-o", "T.SET"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // The program runs inside the folder, so the file names stay relative and the messages do not
    // hold the temporary path.
    const auto r = cmndata(args, dir.path());
    EXPECT_EQ(r.exit_code, c.status) << r.err;
    expect_said(r.err, c.said);
    // A refusal must come without output: a data set left behind by a failed import could be taken
    // for a good one.
    if (c.status != 0) {
      EXPECT_FALSE(std::filesystem::exists(dir.file("T.SET"))) << "a data set was left behind";
    }
    if (!c.exported.empty()) {
      // Without -o, export writes the CSV to standard output, so e.out can be compared with the
      // expected text directly, spaces of the identifiers included.
      const auto e = cmndata({"export", "T.SET"}, dir.path());
      EXPECT_EQ(e.out, c.exported);
    }
  }
}

// A count of warnings of a kind beyond the five shown, said once per kind.
TEST(CmndataImportTables, CountsTheWarningsNotShownPerFileAndKind) {
  // 5 is the edge where nothing is left to count and 6 the first with a remainder. The remainders
  // of the five sizes are 0, 1, 59, 60 and 195.
  for (const int rows : {5, 6, 64, 65, 200}) {
    SCOPED_TRACE(rows);
    testkit::TempDir dir;
    dir.write("t.csv", long_ids(rows));
    // No --position is given, so the cutting of the identifiers is the one kind of warning this
    // test expects to see counted.
    const auto r = cmndata({"import", "t.csv", "-o", "T.SET", "--id", "id"}, dir.path());
    // The counts below mean something only for a table that was taken, so a failure here ends the
    // test.
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::size_t cut = 0, more = 0;
    // Counts the warnings by a phrase each holds once. The search goes on from at + 1, as starting
    // at the match itself would find it for ever.
    for (std::size_t at = r.err.find("is cut to"); at != std::string::npos; at = r.err.find("is cut to", at + 1)) ++cut;
    // The word before the number and the newline at the end pin the whole number down: the text
    // for 60 cannot match inside a line that says 160. The wording stays plural for a single row,
    // "and 1 more rows so".
    const std::string rest = "and " + std::to_string(rows - 5) + " more rows so\n";
    for (std::size_t at = r.err.find(rest); at != std::string::npos; at = r.err.find(rest, at + 1)) ++more;
    EXPECT_EQ(cut, 5u);
    // With 5 rows the text looked for is "and 0 more rows so", which must not be said at all.
    EXPECT_EQ(more, rows > 5 ? 1u : 0u) << r.err;
  }
}

// --meta-out: the columns taken, under their full names, the cells that are
// no value, the row count and the choice, so that import takes the table
// back from the descriptor alone, to the byte.
TEST(CmndataImportTables, MetaOutDescribesTheTableAndIsTakenBack) {
  testkit::TempDir dir;
  // Each column has its part: the first has no name, as R writes row names, zone is text that is
  // never taken, and the NA needs --missing. With --scale 100 the depths 0.05 and 0.10 become the
  // positions 5 and 10.
  dir.write("t.csv", "\"\",depth,core,Saxifraga spp1,Saxifraga spp2,zone\n1,0.05,A,1,NA,z1\n2,0.10,B,3,4,z2\n");
  // The two Saxifraga columns would share the label 'Saxifrag', so the second is renamed within
  // --columns. --meta-out records these choices in t.json, on which the rest of the test relies.
  const auto first =
      cmndata({"import", "t.csv", "-o", "T.SET", "--position", "depth", "--scale", "100", "--id", "core", "--columns",
               "Saxifraga spp1,Saxifraga spp2=Saxifr_2", "--missing", "-1,N", "--meta-out", "t.json"},
              dir.path());
  ASSERT_EQ(first.exit_code, 0) << first.err;
  const std::string json = testkit::read_file(dir.file("t.json"));
  // The descriptor's record of the options that shaped the import. It is searched for as plain
  // text, so the order of the keys and the spacing count too.
  const char* const table_part =
      "\"table\": {\"position\": \"depth\", \"identifier\": \"core\", \"scale\": 100, \"missing\": \"-1,N\"}";
  // The column stands under its full name 'Saxifraga spp2' and not under the label 'Saxifr_2',
  // because the descriptor describes t.csv, where only the full name occurs.
  for (const char* part : {"\"path\": \"t.csv\"", "{\"name\": \"core\", \"type\": \"string\"}",
                           "{\"name\": \"Saxifraga spp2\", \"title\": \"Saxifraga spp2\", \"type\": \"number\"}",
                           "\"missingValues\": [\"\", \"NA\"]", "\"rows_announced\": 2,", table_part}) {
    EXPECT_NE(json.find(part), std::string::npos) << part << "\n" << json;
  }
  EXPECT_EQ(json.find("\"name\": \"\""), std::string::npos) << "R's row names described";
  // The word is looked for anywhere in the descriptor, so nothing else in this test may put "zone"
  // into it.
  EXPECT_EQ(json.find("zone"), std::string::npos) << "a column left out described";
  // Only the descriptor is passed this time. Position, scale, identifiers, columns, rename and
  // missing value all have to come out of t.json.
  const auto again = cmndata({"import", "t.csv", "-o", "AGAIN.SET", "--meta", "t.json"}, dir.path());
  ASSERT_EQ(again.exit_code, 0) << again.err;
  // Comparing the bytes of the two data sets covers every field at once, with no list of them to
  // keep up to date here.
  EXPECT_EQ(testkit::read_file(dir.file("AGAIN.SET")), testkit::read_file(dir.file("T.SET")));

  // The descriptor goes into a folder below the table's, so the path from it to the table has to
  // climb: from meta/t.json it is ../t.csv.
  std::filesystem::create_directory(dir.file("meta"));
  // Column numbers count the unnamed first column, so 4 is 'Saxifraga spp1'. That column has no
  // NA, which is why --missing can be left out.
  const auto elsewhere =
      cmndata({"import", "t.csv", "-o", "E.SET", "--position", "depth", "--columns", "4", "--meta-out", "meta/t.json"},
              dir.path());
  ASSERT_EQ(elsewhere.exit_code, 0) << elsewhere.err;
  expect_said(elsewhere.err, {"meta/t.json: warning: the table is '../t.csv' from the descriptor's folder, which Table "
                              "Schema readers refuse as unsafe: keep the descriptor beside its table"});
}

// Export gives the table's own depth back beside the position, from the
// scale given or recorded by import's --meta-out.
TEST(CmndataImportTables, ExportGivesTheTablesOwnDepthBack) {
  testkit::TempDir dir;
  // Times 100 these depths are the whole positions 5, -150 and 1780, so dividing gives them back
  // exactly as written. One is negative and one fills all four characters an identifier has for
  // the position.
  dir.write("t.csv", "depth,v\n0.05,1\n-1.5,2\n17.8,3\n");
  // Makes both the data set that every export below reads and t.json, the descriptor that records
  // the scale of 100.
  const auto imported = cmndata(
      {"import", "t.csv", "-o", "T.SET", "--position", "depth", "--scale", "100", "--meta-out", "t.json"}, dir.path());
  ASSERT_EQ(imported.exit_code, 0) << imported.err;
  // Prepares two descriptors for --scale-from: plain.json comes from an export without a scale and
  // must be refused later, while scaled.json, made next, records one.
  ASSERT_EQ(cmndata({"export", "T.SET", "-o", "plain.csv", "--meta", "plain.json"}, dir.path()).exit_code, 0);
  ASSERT_EQ(
      cmndata({"export", "T.SET", "-o", "scaled.csv", "--meta", "scaled.json", "--scale", "100"}, dir.path()).exit_code,
      0);
  // The depth column stands right after the position and is the position divided by the scale: 5 /
  // 100 is 0.05 and -150 / 100 is -1.5. Three of the cases must give this same text, whichever way
  // the scale reaches export.
  const std::string wide =
      "row,leading,identifier,position,depth,integer_1,integer_2,v,v_q\n1,0,       5,5,0.05,0,0,1,\n"
      "2,0,    -150,-150,-1.5,0,0,2,\n3,0,    1780,1780,17.8,0,0,3,\n";
  // Hides the outer Case within this test. There are no files or list of messages here, as all the
  // cases share one folder and one data set.
  struct Case {
    const char* name;
    std::vector<std::string> args;  // after "export T.SET"
    int status;
    // The status decides which stream this is compared with: standard output for 0, otherwise the
    // first line of standard error with its newline.
    std::string out;  // standard output, or the refusal on standard error
  };
  // The scale of 8 was not the one used at import, which shows that export only divides: 5 / 8 is
  // 0.625, -150 / 8 is -18.75 and 1780 / 8 is 222.5. That case also writes a decimal comma, so its
  // delimiter is a semicolon.
  const std::vector<Case> cases = {
      {"--scale", {"--scale", "100"}, 0, wide},
      {"--scale-from import's descriptor", {"--scale-from", "t.json"}, 0, wide},
      {"--scale-from an export's descriptor", {"--scale-from", "scaled.json"}, 0, wide},
      {"a scale of no whole depths",
       {"--scale", "8", "--decimal", ",", "--delimiter", ";"},
       0,
       "row;leading;identifier;position;depth;integer_1;integer_2;v;v_q\n1;0;       5;5;0,625;0;0;1;\n"
       "2;0;    -150;-150;-18,75;0;0;2;\n3;0;    1780;1780;222,5;0;0;3;\n"},
      {"the long layout",
       {"--layout", "long", "--scale-from", "t.json", "--columns", "v"},
       0,
       "row,identifier,position,depth,column,label,value,qualifier\n1,       5,5,0.05,1,v,1,\n"
       "2,    -150,-150,-1.5,1,v,2,\n3,    1780,1780,17.8,1,v,3,\n"},
      {"--scale-from an export without one",
       {"--scale-from", "plain.json"},
       1,
       "cmndata: plain.json: records no scale: it describes an export written without --scale\n"},
      {"both",
       {"--scale", "100", "--scale-from", "t.json"},
       2,
       "cmndata: --scale and --scale-from do not go together\n"},
      {"a scale of 0", {"--scale", "0"}, 2, "cmndata: --scale needs a finite number other than 0, not '0'\n"},
  };
  // These exports name no output file and write to standard output, so the cases can share the
  // folder without one changing what the next reads.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"export", "T.SET"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = cmndata(args, dir.path());
    EXPECT_EQ(r.exit_code, c.status) << r.err;
    if (c.status == 0) {
      EXPECT_EQ(r.out, c.out);
      // A successful export has to be silent as well as right: a stray warning fails the case.
      EXPECT_EQ(r.err, "");
    } else {
      // Only the first line is compared, so further lines after the refusal are allowed. Without
      // any newline, npos + 1 is 0 and the text is empty, which fails against every expected
      // refusal.
      EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), c.out);
    }
  }
}

// A link to a file not made yet is the file it will make: two outputs that
// reach it through the link and by its own name are one file.
TEST(CmndataImportTables, ADanglingLinkAsAnOutputIsTheFileItLeadsTo) {
  testkit::TempDir dir;
  dir.write("t.csv", "d,v\n1,2\n");
  // The target is relative and so read from the link's own folder. T.json does not exist at this
  // point, which leaves the link dangling; making a symbolic link does not need its target.
  std::filesystem::create_symlink("T.json", dir.file("link.json"));
  // The data set goes to T.json by name and the descriptor to link.json, which leads to the same
  // place. Comparing the two names as text would not show the clash.
  const auto r = cmndata({"import", "t.csv", "-o", "T.json", "--position", "d", "--meta-out", "link.json"}, dir.path());
  EXPECT_EQ(r.exit_code, 1) << r.err;
  // Only this part of the message is looked for, which leaves open how the two paths are named
  // before it.
  EXPECT_NE(r.err.find("are the same file: one would replace the other"), std::string::npos) << r.err;
  // The refusal has to come before either output is written, so T.json must still be missing. It
  // is the one file both names would have made.
  EXPECT_FALSE(std::filesystem::exists(dir.file("T.json")));
}

}  // namespace
