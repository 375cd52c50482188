/*
 * Drives run_cmnplot inside the test process, with scripted answers in place of a user, and checks
 * the exit status, the screen text and what becomes of the plot file. Each case works in a
 * temporary directory of its own, so none depends on another. The failure and break cases compare
 * just the end of the transcript, where the outcome shows. The last test writes through a
 * TerminalScreen into a pipe and empties the pipe at every read, which ties the shown text to the
 * moment an answer is awaited.
 */
#include "plotter/cmnplot_run.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "testkit/communications_file.h"
#include "testkit/memory_screen.h"
#include "testkit/scripted_input.h"
#include "testkit/temp_dir.h"

namespace cmnplot {
namespace {

using testkit::MemoryScreen;
using testkit::ScriptedInput;

using testkit::communications_file;
using Row = testkit::CommunicationsRow;

// 7 rows at positions 0, 10, ... 60 and 3 columns.
std::string seven_by_three() {
  std::vector<Row> rows;
  for (int r = 0; r < 7; ++r) {
    // Row r holds r, -r and a constant 15: r = 3 gives 3.0E+00, -3.0E+00 and 1.5E+01 at position
    // 30.
    const std::string v = std::to_string(r) + ".0E+00";
    rows.push_back({testkit::identifier_at("CORE", 10 * r), {v, "-" + v, "1.5E+01"}, "L N"});
  }
  return communications_file({"DEPTH", "CA", "MG"}, rows);
}

std::string lines(const std::vector<std::string>& texts) {
  std::string out;
  for (const auto& t : texts) out += t + "\n";
  return out;
}

// Two kinds of wrong page size take different ways back. A wrong number of items, as in "8 10" (no
// comma) or "8,10,12", gets "?Redo from start" and the bare question again; two items that are not
// both positive get the retry line, then the counts and the question. An item left empty counts as
// 0, so "5," is of the second kind.
TEST(CmnplotRun, DialogueRetriesLoadingAndCleanEnd) {
  testkit::TempDir dir;
  const std::string cmn = dir.write("DATA.CMN", seven_by_three()).string();
  const std::string plot = dir.file("OUT.PLT").string();
  MemoryScreen screen;
  // The path has to open in spite of the blanks around it, though the transcript shows it as
  // typed; an answer of three blanks means no strat file.
  ScriptedInput input({"  " + cmn + "  ", "   ", plot, "8 10", "0,5", "8,10,12", "5,", "-1,5", "8,10"});

  EXPECT_EQ(run_cmnplot(screen, input), kExitDone);

  const std::string counts = "THERE ARE  7  ROWS AND  3  COLUMNS.";
  const std::string page = "INSERT XPAGE AND YPAGE IN INCHES (NOT INCL BOUNDARY): ? ";
  const std::string retry = "BOTH MUST BE POSITIVE-TRY AGAIN.";
  const std::string dialogue = lines({
      "INSERT INPUT CMN FILE: ?   " + cmn + "  ",
      "INSERT STRAT FILE NAME (OR BLANK IF NONE): ?    ",
      "INSERT PLOT FILE NAME: ? " + plot,
      "",
      counts,
      page + "8 10",
      "?Redo from start",
      page + "0,5",
      retry,
      "",
      counts,
      page + "8,10,12",
      "?Redo from start",
      page + "5,",
      retry,
      "",
      counts,
      page + "-1,5",
      retry,
      "",
      counts,
      page + "8,10",
      "           LINES READ",
      " 1 ",
      " 2 ",
      " 3 ",
      " 4 ",
      " 5 ",
      " 6 ",
      " 7 ",
      "          COL BEING PLOTTED",
  });
  // Compares the start alone, because the column counter adds more lines after the heading.
  EXPECT_EQ(screen.transcript().substr(0, dialogue.size()), dialogue);
  EXPECT_EQ(input.lines_read(), 9);

  // The row counter stands over the heading's blanks; drawing counts the
  // columns on row 2 the same way.
  EXPECT_EQ(screen.row(1), " 7         LINES READ");
  EXPECT_EQ(screen.row(2), " 3        COL BEING PLOTTED");
  EXPECT_EQ(screen.cursor_row(), 3);
  EXPECT_EQ(screen.cursor_column(), 1);
  // The run ended the plot and closed the file.
  EXPECT_NE(testkit::read_file(plot).find("PLOT, 0 , 0 , 999 \r\n\x1A"), std::string::npos);
}

struct FailureCase {
  const char* name;
  std::optional<std::string> cmn_bytes;  // no file at all when empty
  std::vector<std::string> answers;      // "$CMN" and "$PLOT" stand for the paths
  int status;
  std::string last_lines;  // "$CMN" stands for the path
  // Shows how far the dialogue got: 1 means the communications file is opened before the next
  // question is asked, 3 that its content is judged only after the plot file is named.
  int answers_read;
};

TEST(CmnplotRun, FailuresEndTheRunAndLeaveThePlotFileAlone) {
  std::string truncated = seven_by_three();
  truncated.resize(truncated.find("    4 "));
  std::string wide = "    2  40\r\n";

  const std::vector<FailureCase> cases = {
      {"missing communications file stops before the strat question",
       std::nullopt,
       {"$CMN", "S", "$PLOT"},
       kExitFailed,
       "INSERT INPUT CMN FILE: ? $CMN\nFile not found opening communications file $CMN\n",
       1},
      {"empty communications file",
       "",
       {"$CMN", "", "$PLOT"},
       kExitFailed,
       "INSERT PLOT FILE NAME: ? $PLOT\nERROR END\n",
       3},
      {"communications file of only the end-of-file mark",
       "\x1A"
       "    1   1\r\n",
       {"$CMN", "", "$PLOT"},
       kExitFailed,
       "INSERT PLOT FILE NAME: ? $PLOT\nERROR END\n",
       3},
      {"answers end before the plot file question",
       seven_by_three(),
       {"$CMN", ""},
       kExitFailed,
       "INSERT PLOT FILE NAME: ? \nInput past end in dialogue, answer to INSERT PLOT FILE NAME\n",
       2},
      {"answers end at a page-size retry",
       seven_by_three(),
       {"$CMN", "", "$PLOT", "0,0"},
       kExitFailed,
       "BOTH MUST BE POSITIVE-TRY AGAIN.\n\nTHERE ARE  7  ROWS AND  3  COLUMNS.\n"
       "INSERT XPAGE AND YPAGE IN INCHES (NOT INCL BOUNDARY): ? \n"
       "Input past end in dialogue, answer to INSERT XPAGE AND YPAGE IN INCHES (NOT INCL BOUNDARY)\n",
       4},
      {"file ends inside the rows",
       truncated,
       {"$CMN", "", "$PLOT", "8,10"},
       kExitFailed,
       " 4 \nInput past end in $CMN, line 9, reading the line of row 4\n",
       4},
      {"count beyond 16 bits",
       "99999   3\r\n",
       {"$CMN", "", "$PLOT"},
       kExitFailed,
       "INSERT PLOT FILE NAME: ? $PLOT\n"
       "Overflow in $CMN, line 1, reading the header, row count outside -32768 to 32767\n",
       3},
      {"more columns than the tables hold",
       wide,
       {"$CMN", "", "$PLOT"},
       kExitFailed,
       "INSERT PLOT FILE NAME: ? $PLOT\n"
       "Subscript out of range in $CMN, line 1, reading the header, 40 columns, the tables hold 32\n",
       3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::TempDir dir;
    const std::string cmn = dir.file("DATA.CMN").string();
    // An empty string still writes a file, of 0 bytes. That one can be opened, so it fails later
    // than a missing file does, after the third answer.
    if (c.cmn_bytes) dir.write("DATA.CMN", *c.cmn_bytes);
    const std::string plot = dir.write("OUT.PLT", "OLD PLOT\r\n").string();
    auto expand = [&](std::string text) {
      // Searches from the start again after each replacement, so a text may hold a key several
      // times, but the paths themselves must not contain a key.
      for (const auto& [key, value] : {std::pair{std::string("$CMN"), cmn}, std::pair{std::string("$PLOT"), plot}})
        for (std::size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), value);
      return text;
    };
    std::vector<std::string> answers;
    for (const auto& a : c.answers) answers.push_back(expand(a));
    MemoryScreen screen;
    ScriptedInput input(answers);

    EXPECT_EQ(run_cmnplot(screen, input), c.status);

    const std::string expected = expand(c.last_lines);
    const std::string& transcript = screen.transcript();
    // Guards the subtraction below: with a shorter transcript the unsigned difference would wrap
    // round and substr would throw.
    ASSERT_GE(transcript.size(), expected.size()) << transcript;
    EXPECT_EQ(transcript.substr(transcript.size() - expected.size()), expected) << transcript;
    EXPECT_EQ(input.lines_read(), c.answers_read);
    EXPECT_EQ(testkit::read_file(plot), "OLD PLOT\r\n");
  }
}

TEST(CmnplotRun, BreaksEndTheRun) {
  struct Case {
    const char* name;
    std::vector<std::string> answers;
    bool break_after_answers;
    // Counts from 1; the cases that break through the answers pass 0.
    int break_at_check;
    std::string last_lines;
  };
  const std::vector<Case> cases = {
      {"while the strat file name is typed",
       {"$CMN"},
       true,
       0,
       "INSERT STRAT FILE NAME (OR BLANK IF NONE): ? \n*Break*\n"},
      {"while the page size is typed",
       {"$CMN", "", "$PLOT"},
       true,
       0,
       "INSERT XPAGE AND YPAGE IN INCHES (NOT INCL BOUNDARY): ? \n*Break*\n"},
      // The run looks for a break before every row: the third look is row 3.
      {"while the rows are read", {"$CMN", "", "$PLOT", "8,10"}, false, 3, " 1 \n 2 \n*Break*\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::TempDir dir;
    const std::string cmn = dir.write("DATA.CMN", seven_by_three()).string();
    const std::string plot = dir.file("OUT.PLT").string();
    std::vector<std::string> answers;
    for (const auto& a : c.answers) answers.push_back(a == "$CMN" ? cmn : a == "$PLOT" ? plot : a);
    ScriptedInput input(answers);
    // The break is queued behind the answers, so it comes at the first question they leave open:
    // the second after one answer, the fourth after three.
    if (c.break_after_answers) input.add_break();
    input.break_at_check(c.break_at_check);
    MemoryScreen screen;

    EXPECT_EQ(run_cmnplot(screen, input), kExitBreak);

    const std::string& transcript = screen.transcript();
    ASSERT_GE(transcript.size(), c.last_lines.size());
    EXPECT_EQ(transcript.substr(transcript.size() - c.last_lines.size()), c.last_lines) << transcript;
    EXPECT_FALSE(std::filesystem::exists(plot));
  }
}

// What has reached the other end of a non-blocking pipe so far.
std::string take_from(int fd) {
  // Empties the pipe, so the next call returns just what came in between. While the write end is
  // open, read fails once nothing is left and so ends the loop; on a blocking pipe it would wait
  // there.
  std::string out;
  char buffer[4096];
  ssize_t got = 0;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(got));
  return out;
}

// Scripted answers that note, at every read, what the user can see by then.
class WatchingInput : public LineInput {
 public:
  WatchingInput(std::vector<std::string> lines, int seen_fd) : lines_(std::move(lines)), seen_fd_(seen_fd) {}
  InputLine read_line() override {
    // Drained before the answer is taken, so each entry holds what was shown since the previous
    // read, the new question included.
    seen_at_reads.push_back(take_from(seen_fd_));
    return lines_.read_line();
  }
  bool break_requested() override { return lines_.break_requested(); }
  void add_break() { lines_.add_break(); }

  std::vector<std::string> seen_at_reads;

 private:
  ScriptedInput lines_;
  int seen_fd_;
};

TEST(CmnplotRun, TheConsoleShowsEachQuestionBeforeItsAnswerIsAwaitedAndAllOfTheRunAtItsEnd) {
  struct Case {
    const char* name;
    bool break_at_page_size;
    int status;
    std::string shown_at_end;
  };
  const std::string page = "INSERT XPAGE AND YPAGE IN INCHES (NOT INCL BOUNDARY): ? ";
  const std::vector<Case> cases = {
      {"a break at the page size", true, kExitBreak, "\r\n*Break*\r\n"},
      {"a plot made", false, kExitDone, "          COL BEING PLOTTED\r\n 1 \r\n 2 \r\n 3 \r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::TempDir dir;
    const std::string cmn = dir.write("DATA.CMN", seven_by_three()).string();
    const std::string plot = dir.file("OUT.PLT").string();
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // The write end stays blocking. Nothing empties the pipe between two reads, so what is shown
    // in that time has to fit in its buffer.
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    std::vector<std::string> answers = {cmn, "", plot};
    if (!c.break_at_page_size) answers.push_back("8,10");
    WatchingInput input(answers, fds[0]);
    // Both cases read four times: the fourth read yields either the break or the page size, so one
    // expected list serves both.
    if (c.break_at_page_size) input.add_break();
    {
      TerminalScreen screen(fds[1], false);
      EXPECT_EQ(run_cmnplot(screen, input), c.status);
      // Everything is out before the run returns, not only when the screen goes.
      const std::string at_end = take_from(fds[0]);
      ASSERT_GE(at_end.size(), c.shown_at_end.size());
      EXPECT_EQ(at_end.substr(at_end.size() - c.shown_at_end.size()), c.shown_at_end) << at_end;
    }
    close(fds[1]);
    close(fds[0]);
    const std::vector<std::string> expected = {
        "INSERT INPUT CMN FILE: ? ",
        cmn + "\r\nINSERT STRAT FILE NAME (OR BLANK IF NONE): ? ",
        "\r\nINSERT PLOT FILE NAME: ? ",
        plot + "\r\n\r\nTHERE ARE  7  ROWS AND  3  COLUMNS.\r\n" + page,
    };
    // A question still held in a buffer would turn up one entry too late, and an extra read would
    // add an entry.
    EXPECT_EQ(input.seen_at_reads, expected);
  }
}

}  // namespace
}  // namespace cmnplot
