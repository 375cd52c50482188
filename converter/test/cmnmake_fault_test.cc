// Interrupts of the real cmnmake: Ctrl-C at each question and in the middle
// of a long conversion. (Unwritable, missing and folder paths, a full disk
// and input ending at each question are covered by cmnmake_end_to_end_test.)

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "testkit/dataset_writer.h"
#include "testkit/run_program.h"
#include "testkit/temp_dir.h"

namespace {

using testkit::DataSetWriter;
using testkit::header_record;
using testkit::RowRecord;

const std::string kFirstPrompt = "ENTER NAME OF TESSARA INPUT FILE: ";
const std::string kSecondPrompt = "ENTER A NAME FOR THE COMMUNICATIONS FILE: ";

// Runs cmnmake with its standard input fed by the shell commands `feeder`
// ("$1" is `answers`, $$ the program's pid), so the input stays open while
// the feeder runs.
testkit::RunResult run_fed(const testkit::TempDir& dir, const std::string& feeder, const std::string& answers,
                           const testkit::RunOptions& base = {}, const std::vector<std::string>& args = {}) {
  testkit::RunOptions options = base;
  options.cwd = dir.path();
  // The feeder first closes what it inherited from bash beyond its standard
  // output and error: the run ends when the program and the feeder both have.
  std::vector<std::string> command = {
      "-c",
      "exec \"$0\" \"${@:2}\" < <(for f in /proc/$BASHPID/fd/*; do n=${f##*/}; [ \"$n\" -gt 2 ] && eval \"exec $n>&-\";"
      " done; " + feeder + ")",
      CMNMAKE_PATH, answers};
  command.insert(command.end(), args.begin(), args.end());
  return testkit::run_program("/bin/bash", command, options);
}

// The answers, then nothing until the program has ended; with its standard
// error let go, so that the run does not wait for it.
const std::string kHoldOpen = "exec 2>/dev/null; printf '%s' \"$1\"; while kill -0 $$; do sleep 0.05; done";

std::string small_set() {
  return DataSetWriter().record(header_record(1, 1, {"DEPTH"})).record(RowRecord("BH010000").value(1).bytes()).str();
}

TEST(CmnmakeFaults, InterruptAtAQuestionEndsTheRunBeforeAnyFile) {
  struct Case {
    const char* name;
    std::string answers;
    std::vector<std::string> args;
    std::string question;
    std::string shown;  // everything before the break
  };
  const std::vector<Case> cases = {
      {"first prompt", "", {}, kFirstPrompt, kFirstPrompt},
      {"second prompt", "IN.SET\n", {}, kSecondPrompt, kFirstPrompt + kSecondPrompt},
      {"UNIT 10", "\n\n", {}, "UNIT 10? ",
       kFirstPrompt + kSecondPrompt + "File name missing or blank - Please enter name\r\nUNIT 10? "},
      {"UNIT 11, the data set open", "\n\n", {"IN.SET"}, "UNIT 11? ", kFirstPrompt + kSecondPrompt + "UNIT 11? "},
  };
  testkit::TempDir dir;
  dir.write("IN.SET", small_set());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::RunOptions options;
    options.signal_after_output = SIGINT;
    options.signal_when = c.question;
    const testkit::RunResult result = run_fed(dir, kHoldOpen, c.answers, options, c.args);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.out, c.shown + "\r\nINTERRUPTED\r\n");
    EXPECT_EQ(result.exit_code, 130);
    EXPECT_EQ(result.err, "");
    EXPECT_FALSE(std::filesystem::exists(dir.file("OUT.CMN")));
  }
}

TEST(CmnmakeFaults, InterruptDuringTheConversionKeepsEveryCompleteRow) {
  constexpr int kRows = 32767;
  DataSetWriter set;
  set.record(header_record(kRows, 60, std::vector<std::string>(60, "VALUE")));
  RowRecord row("BH01ROW CORE A01", 7, -7);
  for (int c = 0; c < 60; ++c) row.value(static_cast<float>(c) * 0.5f, "BLNG"[c % 4]);
  for (int r = 0; r < kRows; ++r) set.record(row.bytes());
  testkit::TempDir dir;
  dir.write("BIG.SET", set.str());

  testkit::RunOptions whole_run;
  whole_run.cwd = dir.path();
  whole_run.input = "BIG.SET\nWHOLE.CMN\n";
  ASSERT_EQ(testkit::run_program(CMNMAKE_PATH, {}, whole_run).exit_code, 0);
  const std::string whole = testkit::read_file(dir.file("WHOLE.CMN"));

  // The communications file is a pipe whose reader copies it to COPY.CMN and
  // sends the break once 200000 bytes have come: the writer is then blocked
  // in the middle of the rows, whatever the machine's speed.
  ASSERT_EQ(mkfifo(dir.file("PIPE.CMN").c_str(), 0600), 0);
  const testkit::RunResult result =
      run_fed(dir, "printf '%s' \"$1\"; { head -c 200000; kill -INT $$; cat; } < PIPE.CMN > COPY.CMN",
              "BIG.SET\nPIPE.CMN\n");
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exit_code, 130);
  ASSERT_TRUE(result.out.ends_with("\r\nINTERRUPTED\r\n")) << result.out.substr(result.out.size() - 80);
  // The counter's last value is the number of rows in the file.
  const std::size_t counter = result.out.rfind('\r', result.out.size() - 16);
  ASSERT_NE(counter, std::string::npos);
  const int shown = std::stoi(result.out.substr(counter + 1, 4));
  EXPECT_GT(shown, 0);
  EXPECT_LT(shown, 1000);

  const std::string kept = testkit::read_file(dir.file("COPY.CMN"));
  // Header, 15 label lines, then per row its line and 15 value lines.
  std::size_t lines = 0;
  std::size_t at = 0;
  for (; lines < 16 + 16 * static_cast<std::size_t>(shown); ++lines) at = whole.find("\r\n", at) + 2;
  EXPECT_EQ(kept.size(), at);
  EXPECT_TRUE(kept == whole.substr(0, at));
}

}  // namespace
