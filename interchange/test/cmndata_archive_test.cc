// Runs the real cmndata on many data sets at once: good, damaged and
// over-wide ones side by side, output folders that cannot be used, a stop in
// the middle, and the progress line on a terminal and in a pipe.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "common/unique_fd.h"
#include "interchange/test/cmndata_program.h"
#include "testkit/dataset_writer.h"
#include "testkit/pdf_bytes.h"
#include "testkit/pipe_write.h"
#include "testkit/process_watch.h"
#include "testkit/run_program.h"
#include "testkit/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testkit::DataSetWriter;
using testkit::header_record;
using testkit::RowRecord;

// Three rows announced, the third cut short.
std::string cut_set() {
  DataSetWriter w;
  w.record(header_record(3, 2, {"DEPTH", "WATER"}));
  w.record(RowRecord("BH01  10CORE A01").value(1.5f).value(2.5f).bytes());
  w.record(RowRecord("BH01  20CORE A01").value(3.5f).value(4.5f).bytes());
  w.record(RowRecord("BH01  30CORE A01").value(5.5f).cut_to(20).bytes());
  return w.str();
}

// A header announcing 61 columns: more than any data set holds.
std::string too_wide_set() {
  DataSetWriter w;
  w.record(header_record(1, 61, {}));
  return w.final_mark().str();
}

std::string sample_set() { return testkit::read_file(fs::path(SAMPLES_DIR) / "CORE.SET"); }

struct Folder {
  testkit::TempDir dir;
  std::vector<std::string> inputs;  // in the order given on the command line
};

// GOOD and PLAIN are good for all; CUT is damaged; WIDE holds 40 columns,
// more than the plotter's tables; HUGE announces 61.
void fill(Folder& f) {
  const std::vector<std::pair<std::string, std::string>> sets = {{"GOOD.SET", sample_set()},
                                                                 {"CUT.SET", cut_set()},
                                                                 {"PLAIN.SET", testkit::plain_data_set(6, 3)},
                                                                 {"HUGE.SET", too_wide_set()},
                                                                 {"WIDE.SET", testkit::plain_data_set(3, 40)}};
  fs::create_directory(f.dir.file("in"));
  for (const auto& [name, bytes] : sets) {
    f.dir.write("in/" + name, bytes);
    f.inputs.push_back("in/" + name);
  }
}

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

bool starts_with(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// The failures listed at the end: each failed input named with its message,
// in input order, then the count; before them the warnings, whole.
void expect_failures(const std::string& err, const std::vector<std::pair<std::string, std::string>>& failed,
                     std::size_t total, const std::vector<std::string>& warnings = {}) {
  std::vector<std::string> lines = lines_of(err);
  ASSERT_EQ(lines.size(), warnings.size() + failed.size() + 1) << err;
  for (std::size_t i = 0; i < warnings.size(); ++i) EXPECT_EQ(lines[i], "cmndata: " + warnings[i]);
  lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(warnings.size()));
  for (std::size_t i = 0; i < failed.size(); ++i) {
    EXPECT_TRUE(starts_with(lines[i], "cmndata: " + failed[i].first + ": ")) << lines[i];
    EXPECT_NE(lines[i].find(failed[i].second), std::string::npos) << lines[i];
  }
  EXPECT_EQ(lines.back(),
            "cmndata: " + std::to_string(failed.size()) + " of " + std::to_string(total) + " files failed");
}

// What is left in a folder besides the outputs named: temporary files,
// working folders.
std::vector<std::string> others_in(const fs::path& folder, const std::vector<std::string>& expected) {
  std::vector<std::string> others;
  for (const std::string& name : testkit::names_in(folder)) {
    if (std::find(expected.begin(), expected.end(), name) == expected.end()) others.push_back(name);
  }
  return others;
}

TEST(CmndataMany, InfoGivesALineForEachInOrderAndListsTheFailures) {
  Folder f;
  fill(f);
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(jobs);
    const auto text = cmndata(with({"info", "-j", jobs}, f.inputs), f.dir.path());
    EXPECT_EQ(text.exit_code, 1);
    EXPECT_EQ(text.out,
              "in/GOOD.SET: data set, 60 rows found, 60 announced, 12 columns\n"
              "in/CUT.SET: data set, 2 rows found, 3 announced, 2 columns; damage: row 3 at byte " +
                  std::to_string(cut_set().size()) +
                  ": the row's record is shorter than the row needs\n"
                  "in/PLAIN.SET: data set, 6 rows found, 6 announced, 3 columns\n"
                  "in/WIDE.SET: data set, 3 rows found, 3 announced, 40 columns\n");
    // What cmnplot cannot draw is said, and is no failure.
    const std::string wide =
        "cmndata: in/WIDE.SET: warning: 40 columns: cmnplot draws at most 32; choose them with "
        "export --columns\n";
    ASSERT_EQ(text.err.rfind(wide, 0), 0u) << text.err;
    expect_failures(text.err.substr(wide.size()), {{"in/HUGE.SET", "61"}}, 5);

    // JSON Lines: the object of one file on each line, in the same order.
    const auto json = cmndata(with({"info", "--json", "-j", jobs}, f.inputs), f.dir.path());
    EXPECT_EQ(json.exit_code, 1);
    const std::vector<std::string> lines = lines_of(json.out);
    ASSERT_EQ(lines.size(), 4u) << json.out;
    const char* names[] = {"in/GOOD.SET", "in/CUT.SET", "in/PLAIN.SET", "in/WIDE.SET"};
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_TRUE(starts_with(lines[i], std::string("{\"file\": \"") + names[i] + "\", ")) << lines[i];
      EXPECT_EQ(lines[i].back(), '}');
    }
    EXPECT_NE(lines[1].find("\"damage\": {\"row\": 3"), std::string::npos) << lines[1];
    EXPECT_NE(lines[0].find("\"damage\": null"), std::string::npos) << lines[0];
    EXPECT_EQ(json.err.rfind(wide, 0), 0u) << json.err;
    expect_failures(json.err.substr(wide.size()), {{"in/HUGE.SET", "61"}}, 5);
  }
}

TEST(CmndataMany, ExportWritesEachAsItsOwnExportAndListsTheFailures) {
  Folder f;
  fill(f);
  for (const auto& [jobs, extension, extra] :
       std::vector<std::tuple<std::string, std::string, std::string>>{{"1", ".csv", ""}, {"3", ".tsv", "--tsv"}}) {
    SCOPED_TRACE(jobs);
    const std::string out = "out" + jobs;
    std::vector<std::string> args = with({"export", "-j", jobs, "-o", out, "--meta", out}, f.inputs);
    if (!extra.empty()) args.push_back(extra);
    const auto run = cmndata(args, f.dir.path());
    EXPECT_EQ(run.exit_code, 1);
    expect_failures(run.err, {{"in/CUT.SET", "row 3 of 3"}, {"in/HUGE.SET", "61"}}, 5);
    for (const char* stem : {"GOOD", "CUT", "PLAIN", "WIDE"}) {
      // Byte for byte what an export of the one file under the same names gives.
      std::filesystem::create_directories(f.dir.file("one") / out);
      const std::string csv = "one/" + out + "/" + stem + extension;
      const std::string json = "one/" + out + "/" + stem + ".json";
      std::vector<std::string> one = {"export", std::string("in/") + stem + ".SET", "-o", csv, "--meta", json};
      if (!extra.empty()) one.push_back(extra);
      EXPECT_EQ(cmndata(one, f.dir.path()).exit_code, std::string(stem) == "CUT" ? 1 : 0);
      EXPECT_EQ(testkit::read_file(f.dir.file(out) / (stem + extension)), testkit::read_file(f.dir.file(csv))) << stem;
      EXPECT_EQ(testkit::read_file(f.dir.file(out) / (std::string(stem) + ".json")),
                testkit::read_file(f.dir.file(json)))
          << stem;
    }
    EXPECT_EQ(others_in(f.dir.file(out), {"GOOD" + extension, "CUT" + extension, "PLAIN" + extension,
                                          "WIDE" + extension, "GOOD.json", "CUT.json", "PLAIN.json", "WIDE.json"}),
              std::vector<std::string>{});
  }
}

// The run's check looks at each output once, for its job: an old CSV keeps
// its mode, one that is a link keeps the link and replaces what it leads
// to, and one that is a link to an input is refused before any work.
TEST(CmndataMany, ExportOverOldFilesKeepsTheirModesAndLinksAndSparesTheInputs) {
  testkit::TempDir dir;
  fs::create_directories(dir.file("in"));
  fs::create_directories(dir.file("out"));
  fs::create_directories(dir.file("kept"));
  for (const char* stem : {"A", "B", "C"}) dir.write(std::string("in/") + stem + ".SET", testkit::plain_data_set(4, 3));
  dir.write("out/A.csv", "old A");
  fs::permissions(dir.file("out/A.csv"), fs::perms::owner_read | fs::perms::owner_write);
  dir.write("kept/B.csv", "old B");
  fs::permissions(dir.file("kept/B.csv"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_symlink("../kept/B.csv", dir.file("out/B.csv"));
  const std::vector<std::string> inputs = {"in/A.SET", "in/B.SET", "in/C.SET"};
  for (const std::string jobs : {"1", "3"}) {
    SCOPED_TRACE(jobs);
    const auto run = cmndata(with({"export", "-j", jobs, "-o", "out", "--meta", "out"}, inputs), dir.path());
    EXPECT_EQ(run.exit_code, 0) << run.err;
    ASSERT_EQ(cmndata({"export", "in/A.SET", "-o", "one.csv"}, dir.path()).exit_code, 0);
    const std::string expected = testkit::read_file(dir.file("one.csv"));
    EXPECT_EQ(testkit::read_file(dir.file("out/A.csv")), expected);
    EXPECT_EQ(fs::status(dir.file("out/A.csv")).permissions() & fs::perms::mask,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(fs::is_symlink(dir.file("out/B.csv")));
    EXPECT_EQ(testkit::read_file(dir.file("kept/B.csv")), expected);
    EXPECT_EQ(fs::status(dir.file("kept/B.csv")).permissions() & fs::perms::mask,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(testkit::read_file(dir.file("out/C.csv")), expected);
  }
  fs::remove(dir.file("out/C.csv"));
  fs::create_symlink("../in/C.SET", dir.file("out/C.csv"));
  const std::string input_before = testkit::read_file(dir.file("in/C.SET"));
  const auto refused = cmndata(with({"export", "-o", "out"}, inputs), dir.path());
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_NE(refused.err.find("is the same file as the input"), std::string::npos) << refused.err;
  EXPECT_EQ(testkit::read_file(dir.file("in/C.SET")), input_before);
}

// The first input is a FIFO fed only once every other file has been read,
// so its line is ready last: it must still come first.
TEST(CmndataMany, InfoWritesTheLinesInInputOrderWhateverOrderTheyAreReadyIn) {
  testkit::TempDir dir;
  const std::vector<std::string> others = {"A.SET", "B.SET", "C.SET"};
  std::size_t others_size = 0;
  for (std::size_t i = 0; i < others.size(); ++i) {
    const std::string set = testkit::plain_data_set(static_cast<int>(i) + 1, 2);
    dir.write(others[i], set);
    others_size += set.size();
  }
  ASSERT_EQ(::mkfifo(dir.file("F.SET").c_str(), 0600), 0);
  const std::string first = testkit::plain_data_set(5, 1);
  const fs::path fifo = dir.file("F.SET");
  for (const bool json : {false, true}) {
    SCOPED_TRACE(json);
    testkit::RunOptions o;
    // Ignored by cmndata: sent once the FIFO has been fed, which is all the
    // callback is for.
    o.signal_after_output = SIGWINCH;
    o.signal_at = [&](pid_t pid, const std::string&) {
      if (testkit::proc_number(pid, "io", "rchar: ") < static_cast<long>(others_size)) return false;
      const cmn::UniqueFd writer(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
      return writer && testkit::write_without_sigpipe(writer.get(), first.data(), first.size()) ==
                           static_cast<ssize_t>(first.size());
    };
    std::vector<std::string> args = {"info", "-j", "2", "F.SET", "A.SET", "B.SET", "C.SET"};
    if (json) args.push_back("--json");
    const auto run = cmndata(args, dir.path(), o);
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    const std::vector<std::string> lines = lines_of(run.out);
    ASSERT_EQ(lines.size(), 4u) << run.out;
    const char* names[] = {"F.SET", "A.SET", "B.SET", "C.SET"};
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_TRUE(
          starts_with(lines[i], json ? std::string("{\"file\": \"") + names[i] + "\"" : names[i] + std::string(":")))
          << lines[i];
    }
  }
}

#ifdef CMNDATA_PLOT
// The three programs run by hand on a copy of the data set in a folder of
// their own, their dialogues answered as a person would.
std::vector<std::string> plot_by_hand(const fs::path& dir, const fs::path& data_set, const fs::path& strat,
                                      const std::string& format) {
  fs::create_directory(dir);
  fs::copy_file(data_set, dir / data_set.filename());
  std::string strat_answer;
  if (!strat.empty()) {
    fs::copy_file(strat, dir / strat.filename());
    strat_answer = strat.filename().string();
  }
  const std::string stem = data_set.stem().string();
  testkit::RunOptions o;
  o.cwd = dir;
  o.input = "\n\n";
  EXPECT_EQ(testkit::run_program(CMNMAKE_PATH, {data_set.filename().string() + "," + stem + ".CMN"}, o).exit_code, 0);
  o.input = stem + ".CMN\n" + strat_answer + "\n" + stem + ".PLT\n10,12\n";
  EXPECT_EQ(testkit::run_program(CMNPLOT_PATH, {}, o).exit_code, 0);
  o.input.clear();
  EXPECT_EQ(testkit::run_program(CMNVIEW_PATH, {"-f", format, "-o", stem + "." + format, stem + ".PLT"}, o).exit_code,
            0);
  return {testkit::read_file(dir / (stem + ".CMN")), testkit::read_file(dir / (stem + ".PLT")),
          testkit::without_creation_date(testkit::read_file(dir / (stem + "." + format)))};
}

TEST(CmndataMany, PlotDrawsTheGoodOnesAsTheThreeProgramsDoAndListsTheFailures) {
  Folder f;
  fill(f);
  // A strat file for GOOD only, its name in another case.
  fs::create_directory(f.dir.file("strat"));
  fs::copy_file(fs::path(SAMPLES_DIR) / "CORE.STR", f.dir.file("strat/good.str"));
  for (const std::string format : {"svg", "pdf"}) {
    SCOPED_TRACE(format);
    const std::string out = "plots-" + format;
    const auto run = cmndata(
        with({"plot", "-j", "3", "-f", format, "--strat-dir", "strat", "--keep", "-o", out}, f.inputs), f.dir.path());
    EXPECT_EQ(run.exit_code, 1);
    // WIDE's warning in its turn, its failure among the others at the end.
    expect_failures(
        run.err, {{"in/CUT.SET", "cmnmake: "}, {"in/HUGE.SET", "cmnmake: "}, {"in/WIDE.SET", "cmnplot: "}}, 5,
        {"in/GOOD.SET: warning: column PH: the communications file's two significant digits leave 1 of its 60 "
         "distinct values, and cmnplot draws those; cmndata diagram draws every value as it is",
         "in/GOOD.SET: warning: column D13C: the communications file's two significant digits leave 4 of its 60 "
         "distinct values, and cmnplot draws those; cmndata diagram draws every value as it is",
         "in/WIDE.SET: warning: 40 columns: cmnplot draws at most 32; choose them with cmndata export "
         "--columns and import --columns"});
    for (const std::string stem : {"GOOD", "PLAIN"}) {
      SCOPED_TRACE(stem);
      const fs::path strat = stem == "GOOD" ? f.dir.file("strat/good.str") : fs::path();
      const std::vector<std::string> hand =
          plot_by_hand(f.dir.file("hand-" + format + stem), f.dir.file("in/" + stem + ".SET"), strat, format);
      EXPECT_EQ(testkit::read_file(f.dir.file(out) / (stem + ".CMN")), hand[0]);
      EXPECT_EQ(testkit::read_file(f.dir.file(out) / (stem + ".PLT")), hand[1]);
      EXPECT_EQ(testkit::without_creation_date(testkit::read_file(f.dir.file(out) / (stem + "." + format))), hand[2]);
    }
    EXPECT_EQ(others_in(f.dir.file(out),
                        {"GOOD.CMN", "GOOD.PLT", "GOOD." + format, "PLAIN.CMN", "PLAIN.PLT", "PLAIN." + format}),
              std::vector<std::string>{});
  }
  // Without --keep the drawing alone.
  ASSERT_EQ(cmndata({"plot", "in/PLAIN.SET", "-o", "bare"}, f.dir.path()).exit_code, 0);
  EXPECT_EQ(testkit::names_in(f.dir.file("bare")), std::vector<std::string>{"PLAIN.svg"});
}

// An input of the road that lies in the output folder under an output's
// name, by that name or through a link: refused before any work, the input
// as it was and nothing written.
TEST(CmndataMany, PlotReplacesNoInputThatLiesWhereAnOutputGoes) {
  struct Case {
    const char* name;
    std::vector<std::string> args;  // -o q follows
    int status;
    std::string message;
  };
  const Case cases[] = {
      {"a strat file under the plot file's name",
       {"CORE.SET", "--strat", "q/CORE.PLT", "--keep"},
       2,
       "q/CORE.PLT would replace the input q/CORE.PLT"},
      {"a data set under the communications file's name",
       {"q/X.CMN", "--keep"},
       2,
       "q/X.CMN would replace the input q/X.CMN"},
      {"a data set under the drawing's name", {"q/Y.svg"}, 2, "q/Y.svg would replace the input q/Y.svg"},
      {"a strat file through a link",
       {"CORE.SET", "--strat", "link.PLT", "--keep"},
       1,
       "q/CORE.PLT is the same file as the input link.PLT, which it would replace"},
      {"a data set through a second name",
       {"other/X.SET", "--keep"},
       1,
       "q/X.CMN is the same file as the input other/X.SET, which it would replace"},
      {"a strat file of --strat-dir through a link",
       {"CORE.SET", "--strat-dir", "strats", "--keep"},
       1,
       "q/CORE.PLT is the same file as the input strats/CORE.STR, which it would replace"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::TempDir dir;
    fs::create_directory(dir.file("q"));
    fs::create_directory(dir.file("other"));
    dir.write("CORE.SET", sample_set());
    const std::string strat = testkit::read_file(fs::path(SAMPLES_DIR) / "CORE.STR");
    dir.write("q/CORE.PLT", strat);
    dir.write("q/X.CMN", sample_set());
    dir.write("q/Y.svg", sample_set());
    fs::create_symlink("q/CORE.PLT", dir.file("link.PLT"));
    fs::create_hard_link(dir.file("q/X.CMN"), dir.file("other/X.SET"));
    fs::create_directory(dir.file("strats"));
    fs::create_symlink("../q/CORE.PLT", dir.file("strats/CORE.STR"));
    std::vector<std::string> args = with({"plot"}, c.args);
    args.push_back("-o");
    args.push_back("q");
    const auto run = cmndata(args, dir.path());
    EXPECT_EQ(run.exit_code, c.status);
    EXPECT_EQ(run.err, "cmndata: " + c.message + "\n");
    EXPECT_EQ(testkit::names_in(dir.file("q")), (std::vector<std::string>{"CORE.PLT", "X.CMN", "Y.svg"}));
    EXPECT_EQ(testkit::read_file(dir.file("q/CORE.PLT")), strat);
    EXPECT_EQ(testkit::read_file(dir.file("q/X.CMN")), sample_set());
    EXPECT_EQ(testkit::read_file(dir.file("q/Y.svg")), sample_set());
  }
}

// --page is the plotting area cmnplot is answered with, 10 by 12 unless
// given; the page is 3 inches wider and taller.
TEST(CmndataMany, PlotAnswersThePlottingAreaGiven) {
  testkit::TempDir dir;
  dir.write("A.SET", sample_set());
  const struct {
    std::vector<std::string> page;
    std::string first_line;
  } cases[] = {
      {{}, "PLOTS, 13 , 15 \r\n"},
      {{"--page", "8,10.5"}, "PLOTS, 11 , 13.5 \r\n"},
  };
  for (const auto& c : cases) {
    const auto run = cmndata(with({"plot", "A.SET", "--keep", "-o", "out"}, c.page), dir.path());
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(testkit::first_lines(testkit::read_file(dir.file("out/A.PLT")), 1), c.first_line);
  }
}

// --columns draws the columns chosen as the data set that export and import
// of just those make draws them; one the data set lacks fails that data set,
// naming it.
TEST(CmndataMany, PlotDrawsTheChosenColumnsAsAnImportOfThemDraws) {
  const struct {
    const char* name;
    std::string columns;
    std::string err;  // empty: drawn
  } cases[] = {
      {"by name, number and range, in the order listed", "POROSITY,11,1-2", ""},
      {"one column", "D13C", ""},
      {"a column with a qualified cell, its curve broken there", "DENSITY,PH", ""},
      {"a column the data set lacks", "POROSITY,NOPE",
       "cmndata: A.SET: --columns names 'NOPE', which is not among the 12 columns: 'WATER %', 'DENSITY', "
       "'POROSITY', 'SAND %', 'SILT %', 'CLAY %', 'MEDIAN', 'TOC %', 'CACO3 %', 'MAGSUS', 'PH', 'D13C'\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::TempDir dir;
    dir.write("A.SET", sample_set());
    // --gaps makes the qualifiers part of the drawing.
    const auto run =
        cmndata({"plot", "A.SET", "--columns", c.columns, "--gaps", "*", "--keep", "-o", "out"}, dir.path());
    if (!c.err.empty()) {
      EXPECT_EQ(run.exit_code, 1);
      EXPECT_EQ(run.err, c.err);
      EXPECT_EQ(testkit::names_in(dir.file("out")), std::vector<std::string>{});
      continue;
    }
    ASSERT_EQ(run.exit_code, 0) << run.err;
    fs::create_directory(dir.file("in"));
    const auto exported =
        cmndata({"export", "A.SET", "--columns", c.columns, "-o", "a.csv", "--meta", "a.json"}, dir.path());
    ASSERT_EQ(exported.exit_code, 0) << exported.err;
    const auto imported = cmndata({"import", "a.csv", "--meta", "a.json", "-o", "in/A.SET"}, dir.path());
    ASSERT_EQ(imported.exit_code, 0) << imported.err;
    ASSERT_EQ(cmndata({"plot", "in/A.SET", "--gaps", "*", "--keep", "-o", "ref"}, dir.path()).exit_code, 0);
    for (const char* made : {"A.CMN", "A.PLT", "A.svg"}) {
      EXPECT_EQ(testkit::read_file(dir.file(std::string("out/") + made)),
                testkit::read_file(dir.file(std::string("ref/") + made)))
          << made;
    }
  }
}

// Rows at the positions given, one column whose qualifier is N at the rows
// marked in `missing`.
std::string positioned_set(const std::vector<int>& positions, const std::string& missing) {
  DataSetWriter w;
  w.record(header_record(static_cast<std::int16_t>(positions.size()), 1, {"DEPTH"}));
  for (std::size_t r = 0; r < positions.size(); ++r) {
    const std::string depth = std::to_string(positions[r]);
    w.record(RowRecord("BH01" + std::string(4 - depth.size(), ' ') + depth + "CORE A01")
                 .value(static_cast<float>(r), r < missing.size() && missing[r] == 'N' ? 'N' : ' ')
                 .bytes());
  }
  return w.final_mark().str();
}

// Names with a blank and a plus sign are drawn; a warning goes with its
// drawing and changes nothing of the status; --gaps reaches the drawing.
TEST(CmndataMany, PlotTakesAnyNameWarnsAndLiftsThePenWhenAsked) {
  testkit::TempDir dir;
  dir.write("lake core 1.SET", sample_set());
  dir.write("a+b.SET", sample_set());
  dir.write("TURN.SET", positioned_set({0, 10, 20, 15}, ""));
  dir.write("GAPS.SET", positioned_set({0, 10, 20, 30, 40}, "  N  "));
  const auto run = cmndata(
      {"plot", "lake core 1.SET", "a+b.SET", "TURN.SET", "GAPS.SET", "--gaps", "N", "--keep", "-o", "out"}, dir.path());
  EXPECT_EQ(run.exit_code, 0);
  // The sample's pH and δ13C are staircases in two digits: each drawing says so.
  std::string staircases;
  for (const char* name : {"lake core 1.SET", "a+b.SET"}) {
    for (const auto& [column, levels] : {std::pair{"PH", "1"}, std::pair{"D13C", "4"}}) {
      staircases += std::string("cmndata: ") + name + ": warning: column " + column +
                    ": the communications file's two significant digits leave " + levels +
                    " of its 60 distinct values, and cmnplot draws those; cmndata diagram draws every value as it is\n";
    }
  }
  EXPECT_EQ(run.err,
            staircases +
                "cmndata: TURN.SET: warning: the positions turn back at row 4 (15 after 20): cmnplot draws the rows in "
                "the order they come, so the curves run back and forth; cmndata import --sort orders the rows by "
                "position\n");
  std::vector<std::string> expected;
  for (const std::string stem : {"GAPS", "TURN", "a+b", "lake core 1"}) {
    for (const char* extension : {".CMN", ".PLT", ".svg"}) expected.push_back(stem + extension);
  }
  EXPECT_EQ(testkit::names_in(dir.file("out")), expected);
  const std::string plot = testkit::read_file(dir.file("out/GAPS.PLT"));
  EXPECT_NE(plot.find("\r\nLINE, 2 , 0 , 0 , .1 \r\n"), std::string::npos) << plot;
  EXPECT_EQ(plot.find("LINE, 5 "), std::string::npos) << plot;
  EXPECT_NE(testkit::read_file(dir.file("out/lake core 1.PLT")).find(" 0 ,lake core 1.CMN\r\n"), std::string::npos);
}

// A data set's strat file in --strat-dir, whatever the case of its name: the
// one named exactly first; of several that differ only in case and none
// exact, none is picked silently.
TEST(CmndataMany, PlotFindsEachStratFileByItsNameInAnyCase) {
  struct Case {
    const char* name;
    std::vector<std::string> strat_files;  // each holds one stratum named after the file
    std::string data_set;
    std::string stratum;  // drawn; empty: none
    std::string err;
  };
  const std::vector<Case> cases = {
      {"the exact name", {"CORE.STR"}, "CORE.SET", "CORE.STR", ""},
      {"another case", {"core.str"}, "CORE.SET", "core.str", ""},
      {"the exact name beside another case", {"CORE.STR", "core.str"}, "CORE.SET", "CORE.STR", ""},
      {"two cases, neither exact",
       {"CORE.str", "core.str"},
       "Core.SET",
       "",
       "cmndata: several strat files in strat answer to Core.STR, none by that exact name: CORE.str, core.str\n"},
      {"none", {"OTHER.STR"}, "CORE.SET", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::TempDir dir;
    fs::create_directory(dir.file("strat"));
    for (const std::string& f : c.strat_files) dir.write("strat/" + f, f + ",0,10\r\n");
    dir.write(c.data_set, positioned_set({0, 10, 20}, ""));
    const auto run = cmndata({"plot", c.data_set, "--strat-dir", "strat", "--keep", "-o", "out"}, dir.path());
    EXPECT_EQ(run.exit_code, c.err.empty() ? 0 : 1);
    EXPECT_EQ(run.err, c.err);
    if (!c.err.empty()) continue;
    const std::string plot =
        testkit::read_file(dir.file("out/" + c.data_set.substr(0, c.data_set.size() - 4) + ".PLT"));
    for (const std::string& f : c.strat_files) {
      EXPECT_EQ(plot.find("," + f + "\r\n") != std::string::npos, f == c.stratum) << f;
    }
  }
}
#endif

// Refused before any work: a FIFO among the inputs would hold the run until
// the time-out if a single file were opened.
TEST(CmndataMany, AnUnusableOutputFolderIsRefusedBeforeAnyWork) {
  struct Case {
    const char* name;
    std::vector<std::string> command;  // in/F.SET (a FIFO) and in/A.SET follow
    std::string output;
    int status;
    std::string message;
  };
  std::vector<Case> cases = {
      {"missing parent",
       {"export"},
       "no/such/out",
       1,
       "cmndata: no/such/out: cannot be made: its parent folder no/such does not exist\n"},
      {"parent is a file", {"export"}, "file/out", 1, "cmndata: file/out: cannot be made: file is not a folder\n"},
      {"output is a file", {"export"}, "file", 1, "cmndata: file: exists and is not a folder\n"},
      {"two inputs, one output",
       {"export", "again/A.SET"},
       "out",
       2,
       "cmndata: again/A.SET and in/A.SET would both be written to out/A.csv\n"},
  };
#ifdef CMNDATA_PLOT
  cases.push_back(
      {"plot, parent is a file", {"plot"}, "file/out", 1, "cmndata: file/out: cannot be made: file is not a folder\n"});
  cases.push_back({"plot, missing strat file",
                   {"plot", "--strat", "NO.STR"},
                   "out",
                   1,
                   "cmndata: NO.STR: No such file or directory\n"});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::TempDir dir;
    dir.write("file", "a file\n");
    fs::create_directory(dir.file("in"));
    fs::create_directory(dir.file("again"));
    dir.write("in/A.SET", testkit::plain_data_set(2, 2));
    dir.write("again/A.SET", testkit::plain_data_set(2, 2));
    ASSERT_EQ(::mkfifo(dir.file("in/F.SET").c_str(), 0600), 0);
    const std::vector<std::string> before = testkit::names_in(dir.path());
    std::vector<std::string> args = c.command;
    for (const char* in : {"in/F.SET", "in/A.SET"}) args.push_back(in);
    args.push_back("-o");
    args.push_back(c.output);
    testkit::RunOptions quick;
    quick.timeout = std::chrono::milliseconds(5000);
    const auto run = cmndata(args, dir.path(), quick);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_code, c.status);
    EXPECT_EQ(run.err, c.message);
    EXPECT_EQ(testkit::names_in(dir.path()), before);
    EXPECT_EQ(testkit::read_file(dir.file("file")), "a file\n");
  }
}

TEST(CmndataMany, AMissingLastFolderIsMade) {
  testkit::TempDir dir;
  dir.write("A.SET", testkit::plain_data_set(2, 2));
  const auto run = cmndata({"export", "A.SET", "-o", "new/"}, dir.path());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(testkit::names_in(dir.file("new")), std::vector<std::string>{"A.csv"});
}

// Ctrl-C while a worker waits on a FIFO that gave part of a data set: the
// files done before are kept, the one being written leaves nothing, none
// after it is started.
TEST(CmndataMany, AStopKeepsTheFinishedFilesAndLeavesNothingHalfWritten) {
  struct Case {
    const char* name;
    std::vector<std::string> command;
    std::vector<std::string> kept;
  };
  std::vector<Case> cases = {{"export", {"export"}, {"A.csv", "B.csv"}}};
#ifdef CMNDATA_PLOT
  cases.push_back({"plot", {"plot", "-f", "pdf"}, {"A.pdf", "B.pdf"}});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::TempDir dir;
    for (const char* name : {"A.SET", "B.SET", "C.SET", "D.SET"}) dir.write(name, testkit::plain_data_set(6, 3));
    ASSERT_EQ(::mkfifo(dir.file("F.SET").c_str(), 0600), 0);
    // The header and one row; the rest never comes.
    const std::string part = testkit::plain_data_set(300, 3).substr(0, 600);
    std::shared_ptr<cmn::UniqueFd> writer = std::make_shared<cmn::UniqueFd>();
    testkit::RunOptions o;
    o.signal_after_output = SIGINT;
    const fs::path fifo = dir.file("F.SET");
    // The FIFO is fed once a reader has it open; the stop comes once the
    // whole part has been read, the worker waiting for more.
    o.signal_at = [writer, fifo, part](pid_t, const std::string&) {
      if (!*writer) {
        writer->reset(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
        if (!*writer) return false;
        // A reader that closed the FIFO again is not the one that will read it.
        if (testkit::write_without_sigpipe(writer->get(), part.data(), part.size()) !=
            static_cast<ssize_t>(part.size())) {
          writer->reset();
          return false;
        }
      }
      int unread = 0;
      return ::ioctl(writer->get(), FIONREAD, &unread) == 0 && unread == 0;
    };
    std::vector<std::string> args = c.command;
    for (const char* in : {"A.SET", "B.SET", "F.SET", "C.SET", "D.SET"}) args.push_back(in);
    for (const char* more : {"-j", "1", "-o", "out"}) args.push_back(more);
    const auto run = cmndata(args, dir.path(), o);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_code, 130) << run.err;
    EXPECT_EQ(testkit::names_in(dir.file("out")), c.kept);
    EXPECT_EQ(run.err, "cmndata: stopped with 2 of 5 files done\n");
  }
}

struct PtyRun {
  std::string terminal;  // what the program wrote to its standard error
  int status = -1;
};

// Runs cmndata with standard error on a pseudo-terminal, standard output on
// /dev/null, and reads the terminal until the program closed it.
PtyRun run_on_terminal(const std::vector<std::string>& args, const fs::path& cwd) {
  PtyRun run;
  int master = -1, slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return run;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(master);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(slave, 2);
    if (::chdir(cwd.c_str()) != 0) ::_exit(127);
    std::vector<char*> argv;
    std::string program = CMNDATA_PATH;
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(slave);
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n > 0) {
      run.terminal.append(buffer, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EIO once the last holder of the terminal closed it
    }
  }
  ::close(master);
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(CmndataMany, ShowsTheProgressLineOnATerminalOnly) {
  testkit::TempDir dir;
  dir.write("A.SET", testkit::plain_data_set(2, 2));
  dir.write("B.SET", testkit::plain_data_set(3, 2));
  const std::vector<std::string> args = {"export", "A.SET", "B.SET", "-o", "out"};
  const PtyRun terminal = run_on_terminal(args, dir.path());
  EXPECT_EQ(terminal.status, 0);
  EXPECT_NE(terminal.terminal.find("0 of 2 files"), std::string::npos) << terminal.terminal;
  // Wiped at the end, so that what follows starts on a clean line.
  EXPECT_TRUE(terminal.terminal.size() >= 4 &&
              terminal.terminal.compare(terminal.terminal.size() - 4, 4, "\r\x1b[K") == 0)
      << terminal.terminal;
  const auto piped = cmndata(args, dir.path());
  EXPECT_EQ(piped.exit_code, 0);
  EXPECT_EQ(piped.err, "");
}

}  // namespace
