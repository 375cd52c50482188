#include "interchange/progress.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "common/unique_fd.h"
#include "common/worker_pool.h"

namespace {

using namespace std::chrono_literals;
using cmndata::ProgressClock;
using cmndata::ProgressLine;

struct TextCase {
  std::size_t done;
  std::size_t total;
  std::optional<double> rate;
  std::string expected;
};

TEST(ProgressText, SaysDoneOfAllTheRateAndTheTimeLeft) {
  const std::vector<TextCase> cases = {
      {0, 1000, std::nullopt, "0 of 1000 files  -- files/s  -- left"},
      {37, 1000, 12.34, "37 of 1000 files  12.3 files/s  1:19 left"},  // 963 / 12.34 = 78.04 s, rounded up
      {999, 1000, 0.0, "999 of 1000 files  -- files/s  -- left"},
      {10, 100, 0.01, "10 of 100 files  0.0 files/s  2:30:00 left"},
      {5, 5, 3.0, "5 of 5 files  3.0 files/s  0:00 left"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(cmndata::progress_text(c.done, c.total, c.rate), c.expected);
}

TEST(ProgressText, DurationsShowHoursOnlyWhenThereAreSome) {
  const std::vector<std::pair<double, std::string>> cases = {
      {0, "0:00"}, {0.2, "0:01"}, {59, "0:59"}, {61, "1:01"}, {3599, "59:59"}, {3600, "1:00:00"}, {-4, "0:00"},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(cmndata::duration_text(seconds), text) << seconds;
}

TEST(ProgressLine, TheRateFollowsTheRecentPast) {
  const ProgressClock::time_point t0{};
  ProgressLine line(-1, 100, t0);
  EXPECT_FALSE(line.active());
  EXPECT_EQ(line.rate(t0 + 1s), std::nullopt);
  line.update(10, t0 + 1s);
  EXPECT_DOUBLE_EQ(*line.rate(t0 + 1s), 10.0);
  // Two seconds without a file: the rate falls instead of standing still.
  EXPECT_DOUBLE_EQ(*line.rate(t0 + 2s), 5.0);
  // Past the window the start drops out: 10 files from 1 s to 7 s.
  line.update(20, t0 + 7s);
  EXPECT_DOUBLE_EQ(*line.rate(t0 + 7s), 10.0 / 6.0);
}

// A pseudo-terminal in raw mode, so the bytes read are the bytes written.
struct Pty {
  cmn::UniqueFd master;
  cmn::UniqueFd slave;
  Pty() {
    int m = -1;
    int s = -1;
    termios raw{};
    cfmakeraw(&raw);
    if (::openpty(&m, &s, nullptr, &raw, nullptr) != 0) throw std::runtime_error("openpty failed");
    master.reset(m);
    slave.reset(s);
  }
  // All written to the terminal so far: a mark is written after it, and the
  // master read until the mark comes through.
  std::string drain() {
    static constexpr std::string_view kMark = "<end of test>";
    if (::write(slave.get(), kMark.data(), kMark.size()) != static_cast<ssize_t>(kMark.size())) return "<no mark>";
    std::string got;
    while (got.size() < kMark.size() || got.compare(got.size() - kMark.size(), kMark.size(), kMark) != 0) {
      pollfd p{master.get(), POLLIN, 0};
      if (::poll(&p, 1, -1) < 0) break;
      char buffer[4096];
      const ssize_t n = ::read(master.get(), buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return got.substr(0, got.size() - kMark.size());
  }
};

TEST(ProgressLine, RedrawsInPlaceAFewTimesASecondAndWipesItselfAtTheEnd) {
  Pty pty;
  const ProgressClock::time_point t0{};
  ProgressLine line(pty.slave.get(), 4, t0);
  ASSERT_TRUE(line.active());
  line.update(0, t0);
  line.update(1, t0 + 100ms);  // too soon after the first drawing
  line.update(2, t0 + 1000ms);
  line.update(2, t0 + 1100ms);  // too soon again
  line.finish();
  line.finish();  // once is enough
  EXPECT_EQ(pty.drain(),
            "\r\x1b[K0 of 4 files  -- files/s  -- left"
            "\r\x1b[K2 of 4 files  2.0 files/s  0:01 left"
            "\r\x1b[K");
}

// The progress of a whole run of the pool, on a terminal and in a pipe.
TEST(ProgressLine, ARunDrawsOnATerminalAndNothingElsewhere) {
  const auto job = [](std::size_t, unsigned) { return cmn::JobOutput{}; };
  const auto run = [&](int fd) {
    ProgressLine line(fd, 3);
    cmn::PoolOptions options;
    options.workers = 2;
    options.progress = [&](std::size_t ended) { line.update(ended); };
    EXPECT_TRUE(cmn::run_pool(3, job, options).failures.empty());
    line.finish();
  };
  {
    Pty pty;
    run(pty.slave.get());
    const std::string shown = pty.drain();
    EXPECT_EQ(shown.rfind("\r\x1b[K0 of 3 files", 0), 0u) << shown;
    EXPECT_TRUE(shown.size() >= 4 && shown.substr(shown.size() - 4) == "\r\x1b[K") << shown;
  }
  {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    cmn::UniqueFd read_end(fds[0]);
    cmn::UniqueFd write_end(fds[1]);
    run(write_end.get());
    write_end.reset();
    char byte;
    EXPECT_EQ(::read(read_end.get(), &byte, 1), 0) << "something was written to the pipe";
  }
}

}  // namespace
