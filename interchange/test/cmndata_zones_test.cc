// cmndata zones end to end: the same merges, heights, broken stick and zones
// as R's rioja on the bundled sample and on tables of Debian's R packages,
// for each transform; the strat file drawn by cmnplot as one typed by hand;
// and what is refused, with its message.
//
// The comparison with rioja is skipped, naming what is missing, where R,
// rioja or one of the packages is not installed (scripts/setup.sh clients).

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "testkit/dataset_writer.h"
#include "testkit/run_program.h"
#include "testkit/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Runs cmndata as a child process in a temporary folder and checks what comes out: exit status,
// messages, strat files and JSON. The comparison with rioja goes from the sample to its export, to
// the R script, to one cmndata run per reference; that order is fixed, because R reads the export
// and writes the tables the later runs take. The other tests need no R: they use the sample or
// small inputs made here, and compare with literal text or with a second run. Each test has its
// own folder, but within a test later steps read the files of earlier ones.
constexpr const char* kRscript = "/usr/bin/Rscript";

// Sets a limit of two minutes on the run and leaves the other options at their defaults. A run
// that needs standard input cannot come this way: those tests call testkit::run_in with RunOptions
// of their own, and so with that type's default timeout.
testkit::RunResult run_in(const fs::path& dir, const std::string& program, const std::vector<std::string>& args) {
  testkit::RunOptions options;
  options.timeout = std::chrono::minutes(2);
  return testkit::run_in(dir, program, args, options);
}

// The R expression negates requireNamespace, so an installed package gives FALSE, which quit turns
// into status 0. The name is pasted between single quotes as it is, so it must hold no quote
// itself.
bool r_has(const char* package) {
  return testkit::run_program(
             kRscript, {"-e", std::string("quit(status = !requireNamespace('") + package + "', quietly = TRUE))"})
             .exit_code == 0;
}

// Writes the tables as their users write them, sorted by depth; then, for
// each table and transform, what rioja finds in the values cmndata reads (a
// data set's in single precision, a CSV's as R reads them): a file
// NAME_TRANSFORM.ref of six lines, the heights, the merges, the reductions
// and the stick's expectations of its broken stick, the zones by the rule of
// cmndata's help, their bounds.
constexpr const char* kRScript = R"(
suppressMessages({library(rioja); library(vegan); library(ade4)})
f32 <- function(x) readBin(writeBin(as.numeric(x), raw(), size = 4), 'double', size = 4, n = length(x))
write_table <- function(t, name) write.csv(t[order(t[[1]]), ], paste0(name, '.csv'), row.names = FALSE)
data(doubs); write_table(data.frame(dfs = doubs$env$dfs, doubs$fish), 'doubs')
data(mite); data(mite.env); data(mite.xy)
write_table(data.frame(y = mite.xy$y, mite.env[c('SubsDens', 'WatrCont')], mite), 'mite')
data(tintoodiel); write_table(data.frame(north = tintoodiel$xy$y, tintoodiel$tab), 'tinto')

refer <- function(x, pos, name, transforms, single = FALSE) {
  x <- as.matrix(x)
  if (single) x <- apply(x, 2, f32)
  for (tr in transforms) {
    y <- switch(tr, none = x, sqrt = sqrt(x), scale = { s <- scale(x); s[is.nan(s)] <- 0; s })
    cc <- chclust(dist(y), method = 'coniss')
    n <- nrow(y)
    b <- bstick(cc, ng = n, plot = FALSE)
    g <- 1
    for (k in seq_len(nrow(b))) {
      if (is.na(b$dispersion[k]) || !(b$dispersion[k] > b$bstick[k])) break
      g <- b$nGroups[k]
    }
    m <- cutree(cc, k = g)
    starts <- which(diff(m) != 0) + 1
    bounds <- c(pos[1], (pos[starts - 1] + pos[starts]) / 2, pos[n])
    num <- function(v) paste(sprintf('%.17g', v), collapse = ' ')
    writeLines(c(num(cc$height), paste(t(cc$merge), collapse = ' '), num(na.omit(b$dispersion)),
                 num(b$bstick), g, num(bounds)), paste0(name, '_', tr, '.ref'))
  }
}
core <- read.csv('core.csv', check.names = FALSE)
values <- core[, 7:ncol(core)][, c(TRUE, FALSE)]
refer(values, core$position, 'core', c('none', 'scale'), single = TRUE)
refer(values[, 1:11], core$position, 'core11', 'sqrt', single = TRUE)
refer(values, core$position, 'export', 'scale')
for (name in c('doubs', 'mite', 'tinto')) {
  t <- read.csv(paste0(name, '.csv'))
  refer(t[, -1], t[[1]], name, c('none', 'sqrt', 'scale'))
}
)";

// The reference files are printed with 17 significant digits, enough for strtod to give back the
// very double R held; that is what lets some callers compare with EXPECT_EQ. An empty line gives
// an empty vector, and a word that is no number counts as 0.
std::vector<double> numbers(const std::string& line) {
  std::istringstream in(line);
  std::vector<double> v;
  std::string word;
  while (in >> word) v.push_back(std::strtod(word.c_str(), nullptr));
  return v;
}

// Within 1e-9 of the larger in size, or of `scale` where the values are
// differences that may be far smaller than what they were taken from.
void expect_close(const std::vector<double>& ours, const std::vector<double>& theirs, double scale, const char* what) {
  // Keeps theirs[k] within bounds below. A failed ASSERT leaves only this helper, so the calling
  // test goes on to its next check.
  ASSERT_EQ(ours.size(), theirs.size()) << what;
  for (std::size_t k = 0; k < ours.size(); ++k) {
    // With a scale of 0 the tolerance is purely relative, and two zeros pass because 0 <= 0. With
    // a scale of 500 a reduction of 0.001 may be off by 5e-7, where the relative rule would allow
    // 1e-12. A NaN on either side fails, as no comparison with it holds.
    const double size = std::max({std::abs(ours[k]), std::abs(theirs[k]), scale});
    EXPECT_LE(std::abs(ours[k] - theirs[k]), 1e-9 * size) << what << " " << k << ": " << ours[k] << " " << theirs[k];
  }
}

// Takes each case through cmndata and holds its JSON against the reference file of the same name.
// Floating-point results of the clustering are compared within a tolerance; merges, the number of
// zones and the boundaries must be equal.
TEST(CmndataZones, AgreesWithRioja) {
  std::string missing;
  // Looks for the program before asking about packages, since r_has has to start it.
  if (!fs::exists(kRscript)) {
    missing = " R (Debian r-base-core)";
  } else {
    // Goes through all the packages instead of stopping at the first one absent, so that one
    // message names everything to install. Each piece starts with a blank, which separates them
    // after the colon.
    for (const char* p : {"rioja", "vegan", "ade4"}) {
      if (!r_has(p)) missing += std::string(" the R package ") + p;
    }
  }
  if (!missing.empty()) {
    // Where CI runs, R and rioja are installed: a skip there would hide a fault.
    const char* ci = std::getenv("CI");
    // FAIL returns from the test, so the skip below is reached only outside CI.
    if (ci != nullptr && std::string(ci) == "true") FAIL() << "not installed:" << missing;
    GTEST_SKIP() << "not installed:" << missing
                 << " (rioja installs from its source with Debian's R, r-cran-vegan and r-cran-mgcv)";
  }
  testkit::TempDir dir;
  fs::copy_file(SAMPLE_DATA_SET, dir.file("CORE.SET"));
  // Has to come before the R script, which reads core.csv, and the same file is the input of the
  // export_scale case.
  ASSERT_EQ(run_in(dir.path(), CMNDATA_PATH, {"export", "CORE.SET", "-o", "core.csv"}).exit_code, 0);
  dir.write("refer.R", kRScript);
  // Writes doubs.csv, mite.csv and tinto.csv as well as the .ref files, so the cases below have
  // neither input nor reference until it has run.
  const auto r = run_in(dir.path(), kRscript, {"refer.R"});
  ASSERT_EQ(r.exit_code, 0) << r.err;

  // The ref is the stem of the reference file and also of the case's own .STR and .json, so it
  // must be unique or one case would overwrite another's output.
  struct Case {
    const char* ref;
    std::vector<std::string> args;
  };
  // Each ref must be a NAME_TRANSFORM the R script writes, and the options must pick the same
  // numbers as its call to refer: core11 is values[, 1:11] there and --columns 1-11 here. The
  // doubs_scale case gives no --depth and so relies on the default, the first column, which is dfs
  // in that table.
  const Case cases[] = {
      {"core_none", {"CORE.SET"}},
      {"core_scale", {"CORE.SET", "--transform", "scale"}},
      {"core11_sqrt", {"CORE.SET", "--transform", "sqrt", "--columns", "1-11"}},
      // The export read as a table: its position is the depth, its values the
      // doubles of their texts, as R reads them.
      {"export_scale", {"core.csv", "--transform", "scale"}},
      {"doubs_none", {"doubs.csv", "--depth", "dfs"}},
      {"doubs_sqrt", {"doubs.csv", "--depth", "dfs", "--transform", "sqrt"}},
      {"doubs_scale", {"doubs.csv", "--transform", "scale"}},
      {"mite_none", {"mite.csv", "--depth", "y"}},
      {"mite_sqrt", {"mite.csv", "--depth", "y", "--transform", "sqrt"}},
      {"mite_scale", {"mite.csv", "--depth", "y", "--transform", "scale"}},
      {"tinto_none", {"tinto.csv", "--depth", "north"}},
      {"tinto_sqrt", {"tinto.csv", "--depth", "north", "--transform", "sqrt"}},
      {"tinto_scale", {"tinto.csv", "--depth", "north", "--transform", "scale"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ref);
    std::vector<std::string> args = {"zones", "-o", std::string(c.ref) + ".STR", "--json",
                                     std::string(c.ref) + ".json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto ran = run_in(dir.path(), CMNDATA_PATH, args);
    // Ends the whole test at the first run that fails, since the JSON read below would not be
    // there; the trace names the case.
    ASSERT_EQ(ran.exit_code, 0) << ran.err;
    std::ifstream ref_file(dir.file(std::string(c.ref) + ".ref"));
    // The six lines are told apart by position alone, so the indexes below follow the order of
    // writeLines in the R script: 0 heights, 1 merges, 2 reductions, 3 expectations, 4 zones, 5
    // bounds. A shorter file fails in the next loop.
    std::vector<std::string> ref(6);
    for (std::string& line : ref) ASSERT_TRUE(std::getline(ref_file, line));
    const nlohmann::json ours = nlohmann::json::parse(std::ifstream(dir.file(std::string(c.ref) + ".json")));

    const std::vector<double> heights = ours["heights"].get<std::vector<double>>();
    expect_close(heights, numbers(ref[0]), 0, "heights");
    // Flattens the pairs row by row, as paste(t(cc$merge)) does in R; without that t() R would
    // list the first column and then the second. The whole numbers are kept as doubles only to
    // match what numbers() returns, and are exact in them.
    std::vector<double> merges;
    for (const auto& m : ours["merges"]) {
      merges.push_back(m[0].get<double>());
      merges.push_back(m[1].get<double>());
    }
    EXPECT_EQ(merges, numbers(ref[1])) << "merges";
    // rioja leaves the reduction to as many zones as rows out.
    std::vector<double> reductions, expected;
    for (const auto& row : ours["broken_stick"]) {
      reductions.push_back(row["reduction"].get<double>());
      expected.push_back(row["expected"].get<double>());
    }
    // Calling pop_back on an empty vector is undefined, so an empty broken stick must stop the
    // test here.
    ASSERT_FALSE(reductions.empty());
    // Drops our last row to match na.omit in the R script; otherwise the lists would differ in
    // length by one.
    reductions.pop_back();
    // The last height sets the scale because small reductions carry the rounding of the larger
    // numbers they were subtracted from. The expectations below get no such allowance.
    expect_close(reductions, numbers(ref[2]), heights.back(), "reductions");
    expect_close(expected, numbers(ref[3]), 0, "expected");
    EXPECT_EQ(ours["zones"].get<double>(), numbers(ref[4]).at(0)) << "zones";
    // Exact equality is possible because both sides take a bound as half the sum of two
    // neighbouring positions, and 17 digits bring R's value back unchanged.
    EXPECT_EQ(ours["boundaries"].get<std::vector<double>>(), numbers(ref[5])) << "boundaries";
  }
}

// What a user types into a strat file: the records as cmnplot reads them,
// in a form of their own (line feeds, blanks after the commas).
constexpr const char* kTypedByHand =
    "ZONE 1, 0, 265\nZONE 2, 265, 395\nZONE 3, 395, 405\nZONE 4, 405, 415\nZONE 5, 415, 425\nZONE 6, 425, 590\n";

// Draws the sample with the strat file of cmndata, with the one typed by hand and with none, then
// repeats the first two through cmndata plot. Line ends and blanks differ between the two files,
// so equal plots show that cmnplot reads the same zones from both.
TEST(CmndataZones, StratFileDrawnAsOneTypedByHand) {
  testkit::TempDir dir;
  fs::copy_file(SAMPLE_DATA_SET, dir.file("CORE.SET"));
  const auto zoned = run_in(dir.path(), CMNDATA_PATH, {"zones", "CORE.SET", "-o", "ZONES.STR"});
  ASSERT_EQ(zoned.exit_code, 0) << zoned.err;
  // Compares every byte, carriage returns included. Each zone starts where the one before ends, so
  // the zones cover the core from 0 to 590 without a gap.
  EXPECT_EQ(
      testkit::read_file(dir.file("ZONES.STR")),
      "ZONE 1,0,265\r\nZONE 2,265,395\r\nZONE 3,395,405\r\nZONE 4,405,415\r\nZONE 5,415,425\r\nZONE 6,425,590\r\n");
  dir.write("HAND.STR", kTypedByHand);
  testkit::RunOptions made;
  // Two empty lines on standard input for cmnmake, which must run before the first plot because
  // CORE.CMN is the first answer given to cmnplot.
  made.input = "\n\n";
  ASSERT_EQ(testkit::run_in(dir.path(), CMNMAKE_PATH, {"CORE.SET,CORE.CMN"}, made).exit_code, 0);
  // Answers cmnplot's questions in the order it reads them: the CMN file, the strat file, the plot
  // file, then 10,12. An empty strat leaves a blank line, which keeps the later answers in their
  // places. The lambda returns a value, so it can use EXPECT but not ASSERT, which needs a void
  // function.
  auto plot = [&](const std::string& strat, const std::string& plot_file) {
    testkit::RunOptions answers;
    answers.input = "CORE.CMN\n" + strat + "\n" + plot_file + "\n10,12\n";
    const auto r = testkit::run_in(dir.path(), CMNPLOT_PATH, {}, answers);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    return testkit::read_file(dir.file(plot_file));
  };
  const std::string ours = plot("ZONES.STR", "OURS.PLT");
  EXPECT_EQ(ours, plot("HAND.STR", "HAND.PLT"));
  // Without this check the equality above would also hold if cmnplot passed over both strat files.
  EXPECT_NE(ours, plot("", "NONE.PLT")) << "the strata are drawn";
  EXPECT_NE(ours.find("ZONE 6"), std::string::npos);

  // cmndata plot takes it the same way.
  for (const char* strat : {"ZONES.STR", "HAND.STR"}) {
    // The test needs --keep because it reads the CORE.PLT left in the output folder. That folder
    // takes the strat file's name with its extension, so drawn_ZONES.STR is a folder, and the two
    // runs do not overwrite each other.
    const auto r = run_in(dir.path(), CMNDATA_PATH,
                          {"plot", "CORE.SET", "--strat", strat, "-o", std::string("drawn_") + strat, "--keep"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }
  EXPECT_EQ(testkit::read_file(dir.file("drawn_ZONES.STR/CORE.PLT")), ours);
  EXPECT_EQ(testkit::read_file(dir.file("drawn_HAND.STR/CORE.PLT")), ours);

  // One data set on standard input gives the same.
  testkit::RunOptions piped;
  // The data set goes in unchanged as the child's standard input, and the operand \"-\" tells
  // zones to read it there.
  piped.input = testkit::read_file(dir.file("CORE.SET"));
  const auto from_stdin = testkit::run_in(dir.path(), CMNDATA_PATH, {"zones", "-", "-o", "PIPED.STR"}, piped);
  EXPECT_EQ(from_stdin.exit_code, 0) << from_stdin.err;
  EXPECT_EQ(testkit::read_file(dir.file("PIPED.STR")), testkit::read_file(dir.file("ZONES.STR")));
}

// Three rows at 0, 10 and 20 of columns A and B; the value NaN stands for
// the cell that is missing.
std::string data_set(const std::vector<std::array<float, 2>>& rows) {
  // The writer puts records out in the order of the calls: the header with the number of rows,
  // then that many rows, then the final mark.
  testkit::DataSetWriter w;
  w.record(testkit::header_record(static_cast<std::int16_t>(rows.size()), 2, {"A", "B"}));
  for (std::size_t r = 0; r < rows.size(); ++r) {
    char id[17];
    // Fills the array exactly: 4 characters, 4 digits of depth and 8 characters make 16, plus the
    // closing null. Row index 2 gives BH010020CORE A01. From index 1000 on the depth would need
    // five digits and the end of the id would be cut off.
    std::snprintf(id, sizeof id, "BH01%04dCORE A01", static_cast<int>(r * 10));
    w.record(testkit::RowRecord(id).value(rows[r][0]).value(rows[r][1]).bytes());
  }
  return w.final_mark().str();
}

// Each case runs zones on one of the small inputs made first and checks the status, the message
// and what became of an output file that was already there. A refusal must leave that file as it
// was.
TEST(CmndataZones, MissingValuesAndRefusals) {
  testkit::TempDir dir;
  // Each input differs in one respect: M lacks B in row 2, N starts with a negative A, C holds the
  // same B throughout, and CUT ends after 100 bytes, in the middle of a data set.
  dir.write("M.SET", data_set({{1, 2}, {1, NAN}, {5, 6}}));
  dir.write("N.SET", data_set({{-1, 2}, {1, 3}, {5, 6}}));
  dir.write("C.SET", data_set({{1, 7}, {2, 7}, {9, 7}}));
  dir.write("CUT.SET", data_set({{1, 2}, {3, 4}, {5, 6}}).substr(0, 100));
  // Row 2 is the incomplete one again, but its depth is written 10.0, so the message shows whether
  // the text of the table is kept.
  dir.write("own.csv", "d,A,B\n0,1,2\n10.0,1,\n20,5,6\n");
  dir.write("turning.csv", "d,A\n0,1\n20,1\n5,8\n");
  // The cell reads -99.0 while the case passes --missing -99, so the mark has to match as a number
  // and not as text. The n.d. of the next table can match only as text.
  dir.write("marked.csv", "d,A\n0,1\n10,-99.0\n20,5\n");
  dir.write("nd.csv", "d,A\n0,1\n10,n.d.\n20,5\n");
  dir.write("comma.csv", "d;A\n0;1,5\n10;2,5\n20;9,5\n");
  // A folder whose name ends in .csv around a data set: the kind of input must be told from the
  // file's own name.
  fs::create_directory(dir.file("old.csv"));
  fs::copy_file(SAMPLE_DATA_SET, dir.file("old.csv/CORE.SET"));
  {
    testkit::DataSetWriter w;
    w.record(testkit::header_record(2, 1, {"A"}));
    w.record(testkit::RowRecord("BH010000CORE A01").value(1).bytes());
    // The four characters of the position are 9E99, where data_set writes digits, so this row
    // cannot come from that helper.
    w.record(testkit::RowRecord("BH019E99CORE A01").value(2).bytes());
    dir.write("P.SET", w.final_mark().str());
  }
  fs::copy_file(SAMPLE_DATA_SET, dir.file("CORE.SET"));
  struct Case {
    std::vector<std::string> args;  // after "zones", the output z.STR
    int status;
    std::string err;    // standard error, whole
    std::string strat;  // z.STR afterwards; "OLD" where it was left alone
  };
  const std::string missing_b = "row 2 (depth 10), column 'B' has no value";
  const std::string leave_out = "; leave the column out with --columns or the row with --skip-missing\n";
  // A bound lies halfway between neighbouring rows. M.SET with column A holds 1, 1, 5 at 0, 10,
  // 20: 8 / 3 is above 2, so a second zone is taken, 0 is not above 2 / 3, so it stops there, and
  // the bound is (10 + 20) / 2 = 15. Skipping row 2 leaves depths 0 and 20 and one zone; asking
  // for two puts the bound at 10. In turning.csv the bound between 20 and 5 is 12.5. Two numbers
  // after a file name are line and character, both from 1: in 10.0,1, the empty third field is at
  // 8.
  const Case cases[] = {
      {{"M.SET"}, 1, "cmndata: M.SET: " + missing_b + leave_out, "OLD"},
      // Reductions 8 / 3 and 0 against 2 and 2 / 3.
      {{"M.SET", "--columns", "A"}, 0, "", "ZONE 1,0,15\r\nZONE 2,15,20\r\n"},
      {{"M.SET", "--skip-missing"},
       0,
       "cmndata: M.SET: warning: " + missing_b + ": the row is left out\n",
       "ZONE 1,0,20\r\n"},
      {{"M.SET", "--skip-missing", "--zones", "2"},
       0,
       "cmndata: M.SET: warning: " + missing_b + ": the row is left out\n",
       "ZONE 1,0,10\r\nZONE 2,10,20\r\n"},
      // A table names the line; its depth stands as written, its first column
      // unless --depth names another.
      {{"own.csv"}, 1, "cmndata: own.csv:3: row 2 (depth 10.0), column 'B' has no value" + leave_out, "OLD"},
      {{"own.csv", "--depth", "1", "--columns", "A", "--zones", "2"}, 0, "", "ZONE 1,0,15\r\nZONE 2,15,20\r\n"},
      {{"own.csv", "--depth", "B", "--columns", "A"},
       1,
       "cmndata: own.csv:3:8: an empty depth in the column 'B': every row needs its depth\n",
       "OLD"},
      {{"turning.csv", "--zones", "2"},
       0,
       "cmndata: turning.csv:4: warning: the depths turn back at row 3 (5 after 20): the zones follow the rows in "
       "the order they come\n",
       "ZONE 1,0,12.5\r\nZONE 2,12.5,5\r\n"},
      {{"M.SET", "--depth", "d"}, 1, "cmndata: M.SET: --depth is for a table, not a data set\n", "OLD"},
      // The dialect as given, not as the first lines suggest.
      {{"comma.csv", "--zones", "2"}, 0, "", "ZONE 1,0,15\r\nZONE 2,15,20\r\n"},
      {{"comma.csv", "--delimiter", ";", "--decimal", "."},
       1,
       "cmndata: comma.csv:2:3: '1,5' in the column 'A' is not a number: leave the column out with --columns, or "
       "name its missing cells with --missing\n",
       "OLD"},
      {{"comma.csv", "--delimiter", ","}, 1, "cmndata: comma.csv:2:1: a row of 2 fields, the header has 1\n", "OLD"},
      // A folder's name is not the file's.
      {{"old.csv/CORE.SET", "--zones", "2"}, 0, "", "ZONE 1,0,405\r\nZONE 2,405,590\r\n"},
      // A lab's mark for a missing cell.
      {{"marked.csv", "--missing", "-99", "--skip-missing"},
       0,
       "cmndata: marked.csv:3: warning: row 2 (depth 10), column 'A' has no value: the row is left out\n",
       "ZONE 1,0,20\r\n"},
      {{"marked.csv"}, 0, "", "ZONE 1,0,20\r\n"},
      {{"nd.csv", "--missing", "n.d.", "--skip-missing"},
       0,
       "cmndata: nd.csv:3: warning: row 2 (depth 10), column 'A' has no value: the row is left out\n",
       "ZONE 1,0,20\r\n"},
      {{"nd.csv", "--skip-missing"},
       1,
       "cmndata: nd.csv:3:4: 'n.d.' in the column 'A' is not a number: leave the column out with --columns, or name "
       "its missing cells with --missing\n",
       "OLD"},
      {{"M.SET", "--missing", "-99"},
       1,
       "cmndata: M.SET: --missing is for a table: a data set's missing value is NaN\n",
       "OLD"},
      {{"P.SET"}, 1, "cmndata: P.SET: row 2 has no position that cmnplot could read\n", "OLD"},
      {{"M.SET", "--columns", "A", "--zones", "4"},
       1,
       "cmndata: M.SET: --zones 4: there are 3 rows to make zones of\n",
       "OLD"},
      {{"M.SET", "--columns", "C"}, 1, "", "OLD"},
      {{"N.SET", "--transform", "sqrt"},
       1,
       "cmndata: N.SET: row 1, column 'A': a negative value has no square root\n",
       "OLD"},
      {{"N.SET", "--transform", "sqrt", "--columns", "B", "--zones", "3"},
       0,
       "",
       "ZONE 1,0,5\r\nZONE 2,5,15\r\nZONE 3,15,20\r\n"},
      {{"C.SET", "--transform", "scale", "--zones", "2"},
       0,
       "cmndata: C.SET: warning: column 'B' holds one value only: scaled, it tells no rows apart and is left out\n",
       "ZONE 1,0,15\r\nZONE 2,15,20\r\n"},
      {{"CUT.SET"}, 1, "", "OLD"},
      {{"CORE.SET", "--zones", "51"}, 0, "cmndata: CORE.SET: warning: 51 zones: cmnplot draws at most 50 strata\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    // Written afresh for each case, so that neither the zones of the case before nor a file
    // emptied by a refusal can pass for one left alone.
    dir.write("z.STR", "OLD");
    std::vector<std::string> args = {"zones", "-o", "z.STR"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = run_in(dir.path(), CMNDATA_PATH, args);
    EXPECT_EQ(r.exit_code, c.status) << r.err;
    // An empty err means that the text is not compared whole. A refusal must then at least start
    // with the program and the input, which is why the input comes first in each args; for a
    // success standard error is not looked at.
    if (!c.err.empty()) {
      EXPECT_EQ(r.err, c.err);
    } else if (c.status != 0) {
      EXPECT_EQ(r.err.rfind("cmndata: " + c.args[0] + ": ", 0), 0u) << r.err;
    }
    const std::string strat = testkit::read_file(dir.file("z.STR"));
    if (!c.strat.empty()) {
      EXPECT_EQ(strat, c.strat);
    } else {
      // Reached by the case of 51 zones, whose strat is left empty: the warning about 50 strata
      // must not shorten the file, which has one line per zone.
      EXPECT_EQ(std::count(strat.begin(), strat.end(), '\n'), 51);
    }
  }
}

// One input is good and one lacks a value: the failure must not keep the good one from being
// written, yet the run as a whole ends with status 1. Outputs take the stem of their input,
// CORE.STR in one folder and CORE.json in the other.
TEST(CmndataZones, ManyInputsIntoFolders) {
  testkit::TempDir dir;
  dir.write("M.SET", data_set({{1, 2}, {1, NAN}, {5, 6}}));
  fs::copy_file(SAMPLE_DATA_SET, dir.file("CORE.SET"));
  const auto r = run_in(dir.path(), CMNDATA_PATH,
                        {"zones", "CORE.SET", "M.SET", "-o", "strata", "--json", "json", "-j", "2", "--zones", "2"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "cmndata: M.SET: " + std::string("row 2 (depth 10), column 'B' has no value") +
                       "; leave the column out with --columns or the row with --skip-missing\n"
                       "cmndata: 1 of 2 files failed\n");
  EXPECT_EQ(testkit::read_file(dir.file("strata/CORE.STR")), "ZONE 1,0,405\r\nZONE 2,405,590\r\n");
  // The ordered type keeps the keys as the file has them; nlohmann::json would sort them by name
  // and make the check of their order below meaningless.
  const nlohmann::ordered_json json = nlohmann::ordered_json::parse(testkit::read_file(dir.file("json/CORE.json")));
  EXPECT_EQ(json["zones"], 2);
  // Numbers are compared by value here, so 405 and 405.0 count as equal.
  EXPECT_EQ(json["boundaries"], nlohmann::ordered_json::parse("[0, 405, 590]"));
  // The failed input must leave nothing behind in either folder, not even an empty file.
  EXPECT_FALSE(fs::exists(dir.file("strata/M.STR")));
  EXPECT_FALSE(fs::exists(dir.file("json/M.json")));
  // The keys in the order of the format.
  std::vector<std::string> keys;
  for (const auto& [key, value] : json.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"merges", "heights", "broken_stick", "zones", "boundaries"}));
}

// Takes the JSON of a zones run with the same transform as the reference for the table that info
// prints, so only the heading and the column titles are literal.
TEST(CmndataZones, InfoShowsTheBrokenStick) {
  testkit::TempDir dir;
  dir.write("M.SET", data_set({{1, 2}, {1, NAN}, {5, 6}}));
  fs::copy_file(SAMPLE_DATA_SET, dir.file("CORE.SET"));
  const auto info = run_in(dir.path(), CMNDATA_PATH, {"info", "CORE.SET", "--zones", "--transform", "scale"});
  ASSERT_EQ(info.exit_code, 0) << info.err;
  const auto zones = run_in(dir.path(), CMNDATA_PATH,
                            {"zones", "CORE.SET", "--transform", "scale", "-o", "z.STR", "--json", "z.json"});
  ASSERT_EQ(zones.exit_code, 0) << zones.err;
  const nlohmann::json json = nlohmann::json::parse(testkit::read_file(dir.file("z.json")));
  // Everything from the zones line to the end of the output. If the line is absent, substr throws
  // and the test fails there.
  const std::string text = info.out.substr(info.out.find("zones: "));
  EXPECT_EQ(text.substr(0, text.find('\n')), "zones: 5 by the broken stick (constrained clustering, scale)");
  // A line per number of zones, with the numbers of the JSON.
  std::istringstream lines(text.substr(text.find('\n') + 1));
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "  zones  reduction               expected");
  for (const auto& row : json["broken_stick"]) {
    ASSERT_TRUE(std::getline(lines, line));
    std::istringstream words(line);
    double g, reduction, expected;
    words >> g >> reduction >> expected;
    EXPECT_EQ(g, row["zones"].get<double>());
    // Exact equality holds only if info prints enough digits to bring back the same double, so a
    // rounded column would fail here.
    EXPECT_EQ(reduction, row["reduction"].get<double>());
    EXPECT_EQ(expected, row["expected"].get<double>());
  }
  // Info must end with the table: a line more than the JSON has rows, or any section after it,
  // fails.
  EXPECT_FALSE(std::getline(lines, line));

  // The same data set makes zones exit with 1, but info still has the rest to report, so it gives
  // the reason in place of the table and ends with 0.
  const auto missing = run_in(dir.path(), CMNDATA_PATH, {"info", "M.SET", "--zones"});
  EXPECT_EQ(missing.exit_code, 0) << missing.err;
  EXPECT_NE(missing.out.find("zones: none: row 2, column 'B' has no value"), std::string::npos) << missing.out;
}

}  // namespace
