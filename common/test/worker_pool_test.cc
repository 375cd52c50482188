#include "common/worker_pool.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <ostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/failure.h"
#include "common/interruptible_io.h"
#include "common/output_file.h"
#include "common/stop_signals.h"
#include "common/unique_fd.h"
#include "testkit/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> inputs_named(std::size_t count) {
  std::vector<std::string> inputs;
  for (std::size_t i = 0; i < count; ++i) inputs.push_back("F" + std::to_string(i));
  return inputs;
}

std::string output_of(const fs::path& dir, const std::string& input) { return (dir / (input + ".csv")).string(); }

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
  // Returns at once when n jobs have already ended, so n = 0 never blocks. A job that waits for
  // all the others takes up a worker itself and needs at least one more to make progress.
  void wait_for(std::size_t n) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return count >= n; });
  }
};

// The indices in failing must be below inputs and ascending: the expected failures are built in
// the order of this list and compared with the job order of the pool.
struct FailureCase {
  const char* name;
  unsigned workers;
  std::size_t inputs;
  std::vector<std::size_t> failing;  // by index; the first of them ends last when workers > 1
  int status;
};
// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class PoolFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(PoolFailures, EveryJobIsTriedAndTheFailuresComeInJobOrder) {
  const FailureCase& c = GetParam();
  const testkit::TempDir dir;
  const std::vector<std::string> inputs = inputs_named(c.inputs);
  const std::set<std::size_t> failing(c.failing.begin(), c.failing.end());
  Ended ended;
  std::atomic<int> running{0};
  std::atomic<int> most_running{0};

  const auto job = [&](std::size_t index, unsigned worker) {
    const int now = ++running;
    int seen = most_running.load();
    while (now > seen && !most_running.compare_exchange_weak(seen, now)) {
    }
    struct Leave {
      std::atomic<int>& running;
      Ended& ended;
      ~Leave() {
        --running;
        ended.add();
      }
    } leave{running, ended};
    EXPECT_LT(worker, std::max(1u, c.workers));
    cmn::OutputFile out(output_of(dir.path(), inputs[index]));
    out.write(content_for(inputs[index]));
    if (!failing.count(index)) {
      out.commit();
      return cmn::JobOutput{inputs[index], {}};
    }
    // Out of order on purpose: the report must still follow the inputs.
    if (c.workers > 1 && index == c.failing.front()) ended.wait_for(c.inputs - 1);
    if (index % 3 == 1) throw cmn::FailureWithNotes(inputs[index] + ": too wide", {inputs[index] + ": warning: wide"});
    if (index % 2 == 0) throw cmn::file_failure(inputs[index], "damaged at byte 7");
    throw std::runtime_error("too many columns");
  };
  const auto failure_of = [&](std::size_t i) {
    return i % 3 == 1 ? inputs[i] + ": too wide" : i % 2 == 0 ? inputs[i] + ": damaged at byte 7" : "too many columns";
  };
  cmn::PoolOptions options;
  options.workers = c.workers;
  // What the jobs give comes in their order, the failed ones left out but
  // for the notes of those that have some.
  std::vector<std::string> delivered;
  options.deliver = [&](std::size_t, cmn::JobOutput&& output) {
    delivered.push_back(output.text);
    for (const std::string& note : output.notes) delivered.push_back("note " + note);
  };
  // The count a progress line shows: never back, never past the total, and
  // at the end every job, the failed ones with notes among them.
  std::vector<std::size_t> progress;
  options.progress = [&](std::size_t ended) { progress.push_back(ended); };
  const cmn::PoolResult result = cmn::run_pool(inputs.size(), job, options);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  if (c.inputs > 0) {
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), c.inputs);
  }

  std::vector<std::string> expected_failures;
  std::vector<std::string> failures;
  for (const std::size_t i : c.failing) {
    expected_failures.push_back(inputs[i] + " | " + failure_of(i));
  }
  for (const auto& f : result.failures) failures.push_back(inputs[f.index] + " | " + f.message);
  EXPECT_EQ(failures, expected_failures);
  EXPECT_FALSE(result.stopped());
  std::vector<std::string> expected_delivered;
  for (std::size_t i = 0; i < c.inputs; ++i) {
    if (!failing.count(i)) {
      expected_delivered.push_back(inputs[i]);
    } else if (i % 3 == 1) {
      expected_delivered.push_back("");
      expected_delivered.push_back("note " + inputs[i] + ": warning: wide");
    }
  }
  EXPECT_EQ(delivered, expected_delivered);
  EXPECT_EQ(result.total, c.inputs);
  EXPECT_EQ(result.succeeded, c.inputs - c.failing.size());
  EXPECT_EQ(result.workers, std::min<std::size_t>(c.workers, std::max<std::size_t>(c.inputs, 1)));
  EXPECT_LE(most_running.load(), static_cast<int>(result.workers));

  // The good ones whole, the failed ones and every temporary file gone.
  std::set<std::string> expected_names;
  for (std::size_t i = 0; i < c.inputs; ++i) {
    if (failing.count(i)) continue;
    const std::string path = output_of(dir.path(), inputs[i]);
    expected_names.insert(fs::path(path).filename().string());
    EXPECT_EQ(testkit::read_file(path), content_for(inputs[i]));
  }
  EXPECT_EQ(names_in(dir.path()), expected_names);
}

INSTANTIATE_TEST_SUITE_P(Cases, PoolFailures,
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
  // The current actions are read before the install replaces them; a null new action only queries.
  WithStopHandlers() {
    for (std::size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], nullptr, &saved_[i]);
    cmn::install_stop_handlers();
  }
  // The request outlives the handlers, so it is cleared too; otherwise the next pool run would
  // begin already stopped.
  ~WithStopHandlers() {
    for (std::size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &saved_[i], nullptr);
    cmn::clear_stop_request();
  }

 private:
  static constexpr std::array<int, 5> kSignals{SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ};
  std::array<struct sigaction, 5> saved_{};
};

// How a job still running when the stop comes waits for it.
enum class Waits { interruptible_read, plain_read, asks_context };

// finished_before must be below inputs, or no job would raise the signal.
struct StopCase {
  const char* name;
  unsigned workers;
  std::size_t inputs;
  std::size_t finished_before;  // K: the job of index K raises the signal once K have ended
  int signal;
  Waits waits;
};
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class PoolStop : public ::testing::TestWithParam<StopCase> {};

TEST_P(PoolStop, KeepsTheFinishedFilesAndLeavesNoHalfWrittenOne) {
  const StopCase& c = GetParam();
  const WithStopHandlers handlers;
  const testkit::TempDir dir;
  const std::vector<std::string> inputs = inputs_named(c.inputs);
  Ended ended;
  std::atomic<std::size_t> started{0};

  const auto job = [&](std::size_t index, unsigned) -> cmn::JobOutput {
    // Counted before anything can block, so the check after the run sees every job begun: with K =
    // 10 and 4 workers at most 14.
    ++started;
    cmn::OutputFile out(output_of(dir.path(), inputs[index]));
    out.write("the first half of " + inputs[index]);
    if (index < c.finished_before) {
      // The newline marks a finished file; a half-written one that was kept would differ in
      // content as well as in name.
      out.write("\n");
      out.commit();
      ended.add();
      return cmn::JobOutput{};
    }
    if (index == c.finished_before) {
      // This relies on jobs starting in index order: with one worker, jobs 0 to 2 must have run
      // before job 3 waits for them. With K = 0 there is no wait.
      ended.wait_for(c.finished_before);
      ::kill(::getpid(), c.signal);
    }
    // A pipe nobody writes: only the stop ends the wait.
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("no pipe");
    const cmn::UniqueFd read_end(fds[0]);
    // Kept open for the whole wait: with the write end closed, the read would return end of file
    // instead of blocking.
    const cmn::UniqueFd write_end(fds[1]);
    char byte;
    switch (c.waits) {
      case Waits::interruptible_read:
        if (cmn::read_some(read_end.get(), &byte, 1).stopped()) throw cmn::StopRequested();
        break;
      case Waits::plain_read:
        // A read broken off by the signal returns -1, and the job throws an ordinary error. The
        // test still expects no failures, so the pool must count this as part of the stop.
        if (::read(read_end.get(), &byte, 1) < 0) throw std::runtime_error("interrupted");
        break;
      case Waits::asks_context:
        while (!cmn::stop_requested()) {
        }
        cmn::throw_if_stop_requested();
        break;
    }
    ADD_FAILURE() << inputs[index] << " went on after the stop";
    return cmn::JobOutput{};
  };
  cmn::PoolOptions options;
  options.workers = c.workers;
  const cmn::PoolResult result = cmn::run_pool(inputs.size(), job, options);

  EXPECT_EQ(result.stop_signal, c.signal);
  EXPECT_EQ(result.succeeded, c.finished_before);
  EXPECT_TRUE(result.failures.empty());
  // No new job once the stop came: at most the ones already running.
  EXPECT_LE(started.load(), c.finished_before + c.workers);
  std::set<std::string> expected_names;
  for (std::size_t i = 0; i < c.finished_before; ++i) {
    const std::string path = output_of(dir.path(), inputs[i]);
    expected_names.insert(fs::path(path).filename().string());
    EXPECT_EQ(testkit::read_file(path), "the first half of " + inputs[i] + "\n");
  }
  EXPECT_EQ(names_in(dir.path()), expected_names);
}

INSTANTIATE_TEST_SUITE_P(Cases, PoolStop,
                         ::testing::Values(StopCase{"ctrl_c_one_worker", 1, 8, 3, SIGINT, Waits::interruptible_read},
                                           StopCase{"ctrl_c_many_workers", 4, 40, 10, SIGINT,
                                                    Waits::interruptible_read},
                                           StopCase{"term_in_a_plain_read", 4, 40, 6, SIGTERM, Waits::plain_read},
                                           StopCase{"hangup_asked_by_the_job", 3, 20, 5, SIGHUP, Waits::asks_context},
                                           StopCase{"at_the_first_file", 4, 10, 0, SIGINT, Waits::plain_read}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PoolStop, AStopBeforeTheRunStartsNoJob) {
  for (const unsigned workers : {1u, 4u}) {
    // A new guard in each round clears the request of the round before and installs the handlers
    // again.
    const WithStopHandlers handlers;
    ::kill(::getpid(), SIGINT);
    // Without a recorded request the pool would run its five jobs, and the count below would say
    // nothing about stopping.
    ASSERT_TRUE(cmn::stop_requested());
    std::atomic<int> started{0};
    cmn::PoolOptions options;
    options.workers = workers;
    const cmn::PoolResult result = cmn::run_pool(
        5,
        [&](std::size_t, unsigned) {
          ++started;
          return cmn::JobOutput{};
        },
        options);
    EXPECT_EQ(started.load(), 0);
    EXPECT_EQ(result.stop_signal, SIGINT);
  }
}

// A delivery that fails (a full disk under the shared output) ends the run:
// no job starts after it, and run_pool throws it once the others are done.
// Both workers may end between two looks of the pool: the last job ends
// after one report, its worker and the other are gone before the next look.
// The count shown last is still every job. The report of the first job
// holds on until that has happened: an event of the run, not a delay.
TEST(PoolProgress, TheLastCountIsEveryJobWhenTheWorkersEndBetweenTwoLooks) {
  std::mutex mutex;
  std::condition_variable changed;
  bool second_started = false, released = false;
  std::array<std::atomic<pid_t>, 2> thread_of{};
  const auto job = [&](std::size_t index, unsigned) {
    thread_of[index] = static_cast<pid_t>(::syscall(SYS_gettid));
    std::unique_lock lock(mutex);
    if (index == 0) {
      // Each job on a worker of its own.
      changed.wait(lock, [&] { return second_started; });
    } else {
      second_started = true;
      changed.notify_all();
      changed.wait(lock, [&] { return released; });
    }
    return cmn::JobOutput{};
  };
  const auto gone = [](pid_t tid) { return !fs::exists("/proc/self/task/" + std::to_string(tid)); };
  std::vector<std::size_t> progress;
  cmn::PoolOptions options;
  options.workers = 2;
  options.progress = [&](std::size_t ended) {
    progress.push_back(ended);
    if (ended != 1 || released) return;
    {
      const std::lock_guard lock(mutex);
      released = true;
    }
    changed.notify_all();
    while (!gone(thread_of[0]) || !gone(thread_of[1])) std::this_thread::yield();
  };
  const cmn::PoolResult result = cmn::run_pool(2, job, options);
  ASSERT_EQ(result.workers, 2u);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), 2u);
}

// A delivery that fails (a full disk under the shared output) ends the run:
// no job starts after it, and run_pool throws it once the others are done.
TEST(PoolDelivery, AFailedDeliveryEndsTheRun) {
  for (const unsigned workers : {1u, 3u}) {
    std::atomic<std::size_t> started{0};
    cmn::PoolOptions options;
    options.workers = workers;
    options.deliver = [&](std::size_t index, cmn::JobOutput&&) {
      // Jobs 0 and 1 are delivered and the third delivery throws, while all the jobs themselves
      // succeed.
      if (index == 2) throw std::runtime_error("no space");
    };
    try {
      // With 1000 jobs, a pool that kept starting them after the failed delivery would go far past
      // the bound of 100.
      cmn::run_pool(
          1000,
          [&](std::size_t, unsigned) {
            ++started;
            return cmn::JobOutput{};
          },
          options);
      ADD_FAILURE() << "no failure with " << workers << " workers";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "no space");
    }
    // Only the few held ahead of the delivery had begun.
    EXPECT_LT(started.load(), 100u) << workers << " workers";
  }
}

// The first job ends only once the other worker has run so far ahead that
// the results held for delivery (16 a worker, the first's place among
// them) are all taken: the 32nd waits for a free one, and every result
// still comes, in job order.
TEST(PoolDelivery, ResultsFarAheadOfTheFirstComeInJobOrder) {
  constexpr std::size_t kJobs = 200;
  Ended ended;
  cmn::PoolOptions options;
  options.workers = 2;
  std::vector<std::string> delivered;
  options.deliver = [&](std::size_t index, cmn::JobOutput&& output) {
    delivered.push_back(std::to_string(index) + " " + output.text);
  };
  const cmn::PoolResult result = cmn::run_pool(
      kJobs,
      [&](std::size_t index, unsigned) {
        if (index == 0) ended.wait_for(32);
        ended.add();
        return cmn::JobOutput{"job " + std::to_string(index), {}};
      },
      options);
  EXPECT_EQ(result.succeeded, kJobs);
  std::vector<std::string> expected;
  for (std::size_t i = 0; i < kJobs; ++i) expected.push_back(std::to_string(i) + " job " + std::to_string(i));
  EXPECT_EQ(delivered, expected);
}

// The cores a process may run on, as taskset or a container's CPU set gives
// them: threads beyond them only take turns.
TEST(CoreCount, CountsTheCoresTheProcessMayRunOn) {
  cpu_set_t saved;
  ASSERT_EQ(::sched_getaffinity(0, sizeof saved, &saved), 0);
  std::vector<int> allowed;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &saved)) allowed.push_back(cpu);
  }
  for (const std::size_t n : {std::size_t{1}, std::size_t{2}, allowed.size()}) {
    if (n > allowed.size()) continue;
    cpu_set_t some;
    CPU_ZERO(&some);
    for (std::size_t i = 0; i < n; ++i) CPU_SET(allowed[i], &some);
    ASSERT_EQ(::sched_setaffinity(0, sizeof some, &some), 0);
    EXPECT_EQ(cmn::core_count(), n);
    EXPECT_EQ(cmn::worker_count(0, 100), n);
  }
  ASSERT_EQ(::sched_setaffinity(0, sizeof saved, &saved), 0);
}

}  // namespace
