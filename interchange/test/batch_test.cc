/*
 * Tests run_batch() and the report written from a result. The failure tests make chosen jobs throw
 * and the stop tests raise a real signal in the process; both write files in a temporary folder,
 * then compare the result and the folder's whole listing with what should be left. Ended lets a
 * job wait until others have finished, which fixes the order of events across threads without
 * sleeping. The report tests need no run: they build results by hand and compare the text.
 */
#include "interchange/batch.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <ostream>
#include <string>
#include <vector>

#include "common/interruptible_io.h"
#include "common/stop_signals.h"
#include "common/unique_fd.h"
#include "interchange/failure.h"
#include "interchange/output_file.h"
#include "interchange/output_folder.h"
#include "testkit/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using cmndata::BatchOptions;
using cmndata::BatchResult;
using cmndata::JobContext;

// Gives in/F0.SET, in/F1.SET and so on, so that no two jobs share an output. The files need not
// exist, as the jobs use only the names.
std::vector<std::string> inputs_named(std::size_t count) {
  std::vector<std::string> inputs;
  for (std::size_t i = 0; i < count; ++i) inputs.push_back("in/F" + std::to_string(i) + ".SET");
  return inputs;
}

// Everything in the folder, so a test sees temporary files too.
std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

std::string content_for(const std::string& input) { return "whole output of " + input + "\n"; }

// Counts the jobs that have ended, for a job that must wait for the others.
struct Ended {
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t count = 0;

  void add() {
    const std::lock_guard lock(mutex);
    ++count;
    changed.notify_all();
  }
  void wait_for(std::size_t n) {
    std::unique_lock lock(mutex);
    // The predicate is checked before the first wait, so a count already reached returns at once.
    changed.wait(lock, [&] { return count >= n; });
  }
};

struct FailureCase {
  const char* name;
  unsigned workers;
  std::size_t inputs;
  std::vector<std::size_t> failing;  // by index; the first of them ends last when workers > 1
  int status;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of its
// raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class BatchFailures : public ::testing::TestWithParam<FailureCase> {};

// A job writes its output first and then commits or throws, so a failed one leaves an uncommitted
// file that has to disappear.
TEST_P(BatchFailures, EveryFileIsTriedAndTheFailuresComeInInputOrder) {
  const FailureCase& c = GetParam();
  const testkit::TempDir dir;
  const std::vector<std::string> inputs = inputs_named(c.inputs);
  const std::set<std::size_t> failing(c.failing.begin(), c.failing.end());
  // Lets the first failing job end last: with 12 inputs it waits for the other 11, which takes a
  // second worker to run them.
  Ended ended;
  std::atomic<int> running{0};
  std::atomic<int> most_running{0};

  const auto job = [&](const JobContext& ctx) {
    const int now = ++running;
    int seen = most_running.load();
    // Raises most_running to now unless another thread has put it as high; a failed exchange
    // reloads seen, so the comparison is made again with the fresh value.
    while (now > seen && !most_running.compare_exchange_weak(seen, now)) {
    }
    // The destructor counts the job as ended on a return and on either throw. leave is declared
    // before out and so destroyed after it: when another job sees the count, this job's OutputFile
    // is already gone.
    struct Leave {
      std::atomic<int>& running;
      Ended& ended;
      ~Leave() {
        --running;
        ended.add();
      }
    } leave{running, ended};
    EXPECT_EQ(ctx.input(), inputs[ctx.index()]);
    EXPECT_LT(ctx.worker(), std::max(1u, c.workers));
    cmndata::OutputFile out(cmndata::output_path_in(dir.path().string(), ctx.input(), ".csv"));
    out.write(content_for(ctx.input()));
    if (!failing.count(ctx.index())) {
      out.commit();
      return;
    }
    // Out of order on purpose: the report must still follow the inputs.
    if (c.workers > 1 && ctx.index() == c.failing.front()) ended.wait_for(c.inputs - 1);
    // Even indices throw a message that holds the file's name, odd ones a plain exception without
    // it. Both must be recorded as thrown: 0 as "in/F0.SET: damaged at byte 7", 1 as "too many
    // columns".
    if (ctx.index() % 2 == 0) throw cmndata::file_failure(ctx.input(), "damaged at byte 7");
    throw std::runtime_error("too many columns");
  };
  BatchOptions options;
  options.workers = c.workers;
  options.progress_fd = -1;
  const BatchResult result = cmndata::run_batch(inputs, job, options);

  std::vector<std::string> expected_failures;
  std::vector<std::string> failures;
  for (const std::size_t i : c.failing) {
    expected_failures.push_back(inputs[i] + " | " + (i % 2 == 0 ? inputs[i] + ": damaged at byte 7" : "too many columns"));
  }
  for (const auto& f : result.failures) failures.push_back(f.input + " | " + f.message);
  EXPECT_EQ(failures, expected_failures);
  EXPECT_EQ(result.exit_status(), c.status);
  EXPECT_FALSE(result.stopped());
  EXPECT_EQ(result.total, c.inputs);
  EXPECT_EQ(result.succeeded, c.inputs - c.failing.size());
  // No more workers than files, and at least one: 16 workers on 3 files give 3, and 4 workers on
  // no files give 1.
  EXPECT_EQ(result.workers, std::min<std::size_t>(c.workers, std::max<std::size_t>(c.inputs, 1)));
  EXPECT_LE(most_running.load(), static_cast<int>(result.workers));

  // The good ones whole, the failed ones and every temporary file gone.
  std::set<std::string> expected_names;
  for (std::size_t i = 0; i < c.inputs; ++i) {
    if (failing.count(i)) continue;
    const std::string path = cmndata::output_path_in(dir.path().string(), inputs[i], ".csv");
    expected_names.insert(fs::path(path).filename().string());
    EXPECT_EQ(testkit::read_file(path), content_for(inputs[i]));
  }
  EXPECT_EQ(names_in(dir.path()), expected_names);
}

// The last number is the exit status: 1 as soon as one file fails, 0 otherwise, an empty batch
// included.
INSTANTIATE_TEST_SUITE_P(
    Cases, BatchFailures,
    ::testing::Values(FailureCase{"none_fail", 4, 9, {}, 0},
                      FailureCase{"one_worker", 1, 6, {1, 4}, 1},
                      FailureCase{"first_failure_ends_last", 4, 12, {0, 3, 7, 11}, 1},
                      FailureCase{"more_workers_than_files", 16, 3, {2}, 1},
                      FailureCase{"all_fail", 3, 5, {0, 1, 2, 3, 4}, 1},
                      FailureCase{"no_files", 4, 0, {}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The stop handlers as the program installs them, put back afterwards so the
// other tests run with the signals at their defaults.
class WithStopHandlers {
 public:
  WithStopHandlers() {
    // The old actions have to be read before the install replaces them; a null new action makes
    // sigaction only read.
    for (std::size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], nullptr, &saved_[i]);
    cmn::install_stop_handlers();
  }
  ~WithStopHandlers() {
    for (std::size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &saved_[i], nullptr);
    // Left set, the stop request would keep a later batch in this process from starting its jobs.
    cmn::clear_stop_request();
  }

 private:
  static constexpr std::array<int, 5> kSignals{SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ};
  std::array<struct sigaction, 5> saved_{};
};

// How a job still running when the stop comes waits for it.
enum class Waits { interruptible_read, plain_read, asks_context };

struct StopCase {
  const char* name;
  unsigned workers;
  std::size_t inputs;
  std::size_t finished_before;  // K: the job of index K raises the signal once K have ended
  int signal;
  Waits waits;
};
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class BatchStop : public ::testing::TestWithParam<StopCase> {};

// Jobs below index K finish, job K raises the signal, and other jobs running then hang until the
// stop. Job K first waits for the K finished ones, so the test depends on jobs being handed out in
// input order: with one worker and K = 3, jobs 0 to 2 must already be done.
TEST_P(BatchStop, KeepsTheFinishedFilesAndLeavesNoHalfWrittenOne) {
  const StopCase& c = GetParam();
  const WithStopHandlers handlers;
  const testkit::TempDir dir;
  const std::vector<std::string> inputs = inputs_named(c.inputs);
  Ended ended;
  std::atomic<std::size_t> started{0};

  const auto job = [&](const JobContext& ctx) {
    // Counted before any work, so a job started after the stop shows up in the bound checked
    // below: with K = 10 and 4 workers, at most 14 of the 40 may start.
    ++started;
    cmndata::OutputFile out(cmndata::output_path_in(dir.path().string(), ctx.input(), ".csv"));
    out.write("the first half of " + ctx.input());
    if (ctx.index() < c.finished_before) {
      out.write("\n");
      out.commit();
      ended.add();
      return;
    }
    if (ctx.index() == c.finished_before) {
      ended.wait_for(c.finished_before);
      ::kill(::getpid(), c.signal);
    }
    // A pipe nobody writes: only the stop ends the wait.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const cmn::UniqueFd read_end(fds[0]);
    // The write end has to stay open during the wait: closed, it would make the read return end of
    // file at once and the job would go on.
    const cmn::UniqueFd write_end(fds[1]);
    char byte;
    switch (c.waits) {
      case Waits::interruptible_read:
        if (cmn::read_some(read_end.get(), &byte, 1).stopped()) throw cmndata::Stopped();
        break;
      case Waits::plain_read:
        // The signal has to break the read in each worker blocked here, or the run never returns.
        // The job then throws an ordinary error, and the check for empty failures below demands
        // that it count as stopped, not failed.
        if (::read(read_end.get(), &byte, 1) < 0) throw std::runtime_error("interrupted");
        break;
      case Waits::asks_context:
        // Polls without sleeping until the context sees the stop; throw_if_stopped() then has to
        // leave the job.
        while (!ctx.stop_requested()) {
        }
        ctx.throw_if_stopped();
        break;
    }
    ADD_FAILURE() << ctx.input() << " went on after the stop";
  };
  BatchOptions options;
  options.workers = c.workers;
  options.progress_fd = -1;
  const BatchResult result = cmndata::run_batch(inputs, job, options);

  EXPECT_EQ(result.stop_signal, c.signal);
  // The shell's convention for an end by signal: SIGINT is 2, so 130.
  EXPECT_EQ(result.exit_status(), 128 + c.signal);
  EXPECT_EQ(result.succeeded, c.finished_before);
  EXPECT_TRUE(result.failures.empty());
  // No new job once the stop came: at most the ones already running.
  EXPECT_LE(started.load(), c.finished_before + c.workers);
  std::set<std::string> expected_names;
  for (std::size_t i = 0; i < c.finished_before; ++i) {
    const std::string path = cmndata::output_path_in(dir.path().string(), inputs[i], ".csv");
    expected_names.insert(fs::path(path).filename().string());
    EXPECT_EQ(testkit::read_file(path), "the first half of " + inputs[i] + "\n");
  }
  // Only the K committed files may remain; with K = 0 the folder must be empty.
  EXPECT_EQ(names_in(dir.path()), expected_names);
}

INSTANTIATE_TEST_SUITE_P(Cases, BatchStop,
                         ::testing::Values(StopCase{"ctrl_c_one_worker", 1, 8, 3, SIGINT, Waits::interruptible_read},
                                           StopCase{"ctrl_c_many_workers", 4, 40, 10, SIGINT, Waits::interruptible_read},
                                           StopCase{"term_in_a_plain_read", 4, 40, 6, SIGTERM, Waits::plain_read},
                                           StopCase{"hangup_asked_by_the_job", 3, 20, 5, SIGHUP, Waits::asks_context},
                                           StopCase{"at_the_first_file", 4, 10, 0, SIGINT, Waits::plain_read}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BatchStop, AStopBeforeTheRunStartsNoJob) {
  const WithStopHandlers handlers;
  ::kill(::getpid(), SIGINT);
  // Without the request already set, the checks below would say nothing about a stop that comes
  // before the run.
  ASSERT_TRUE(cmn::stop_requested());
  std::atomic<int> started{0};
  BatchOptions options;
  options.progress_fd = -1;
  const BatchResult result =
      cmndata::run_batch(inputs_named(5), [&](const JobContext&) { ++started; }, options);
  EXPECT_EQ(started.load(), 0);
  EXPECT_EQ(result.exit_status(), 130);
}

struct ReportCase {
  const char* name;
  BatchResult result;
  std::string expected;
};
void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.name; }

class BatchReport : public ::testing::TestWithParam<ReportCase> {};

TEST_P(BatchReport, NamesEachFailedFileOnce) {
  std::ostringstream err;
  cmndata::write_batch_report(err, GetParam().result);
  EXPECT_EQ(err.str(), GetParam().expected);
}

// A signal of 0 stands for a run that was not stopped; fields not set here keep their defaults.
BatchResult result_of(std::size_t total, std::size_t succeeded, std::vector<cmndata::FileFailure> failures,
                      int signal = 0) {
  BatchResult r;
  r.total = total;
  r.succeeded = succeeded;
  r.failures = std::move(failures);
  r.stop_signal = signal;
  return r;
}

// A message that already begins with the file's name and a colon is printed as it is; otherwise
// the name is put in front, as for C.SET. A stop replaces the "files failed" line by the count of
// files done, with ", 1 failed" added when there was a failure. A clean run prints nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, BatchReport,
    ::testing::Values(
        ReportCase{"clean", result_of(3, 3, {}), ""},
        ReportCase{"failures",
                   result_of(4, 2,
                             {{"a/B.SET", "a/B.SET: row 3 is damaged at byte 412"},
                              {"C.SET", "too many columns for the plotter (61)"}}),
                   "cmndata: a/B.SET: row 3 is damaged at byte 412\n"
                   "cmndata: C.SET: too many columns for the plotter (61)\n"
                   "cmndata: 2 of 4 files failed\n"},
        // A message that only begins with the name's letters does not name it.
        ReportCase{"name_as_a_prefix", result_of(1, 0, {{"B", "Bad header"}}),
                   "cmndata: B: Bad header\ncmndata: 1 of 1 files failed\n"},
        ReportCase{"stopped", result_of(10, 4, {}, SIGINT), "cmndata: stopped with 4 of 10 files done\n"},
        ReportCase{"stopped_after_a_failure", result_of(10, 4, {{"X.SET", "X.SET: cannot open"}}, SIGTERM),
                   "cmndata: X.SET: cannot open\ncmndata: stopped with 4 of 10 files done, 1 failed\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
