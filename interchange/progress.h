#pragma once
// The line a person watches while many files are worked on: files done of
// all, the current rate and the time left, redrawn in place on a terminal.
// Nothing at all is written when the file is not a terminal, so a log or a
// pipe gets no control bytes.

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>

namespace cmndata {

using ProgressClock = std::chrono::steady_clock;

// "37 of 1000 files  12.3 files/s  1:18 left"; the rate and the time left
// show as "--" while `files_per_second` is unknown or zero.
std::string progress_text(std::size_t done, std::size_t total, std::optional<double> files_per_second);

// "0:07", "12:05", "3:02:09": hours only when there are some.
std::string duration_text(double seconds);

class ProgressLine {
 public:
  // The shortest time between two drawings: a few a second keep it readable
  // and cost nothing next to the work.
  static constexpr std::chrono::milliseconds kRedrawInterval{250};
  // The rate is measured over this much of the recent past, so it follows a
  // change of pace (large files after small ones) instead of the whole run's mean.
  static constexpr std::chrono::seconds kRateWindow{5};

  // Draws on `fd` only when it is a terminal.
  ProgressLine(int fd, std::size_t total, ProgressClock::time_point start = ProgressClock::now());
  // Clears the line if finish() was not called.
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  bool active() const { return active_; }
  // Redraws when the count changed and the last drawing is at least
  // kRedrawInterval old (the first one at once).
  void update(std::size_t done, ProgressClock::time_point now = ProgressClock::now());
  // Wipes the line, leaving the cursor at its start for what follows.
  void finish();
  // Wipes the line for a message; the next update draws it again.
  void wipe();

  // What the line would say now; for tests and for update().
  std::optional<double> rate(ProgressClock::time_point now) const;

 private:
  void draw(const std::string& text);

  int fd_;
  std::size_t total_;
  bool active_;
  bool drawn_ = false;
  std::optional<ProgressClock::time_point> last_draw_;
  std::size_t last_done_ = 0;
  struct Sample {
    ProgressClock::time_point when;
    std::size_t done;
  };
  std::deque<Sample> samples_;
};

}  // namespace cmndata
