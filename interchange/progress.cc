#include "interchange/progress.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "common/interruptible_io.h"

namespace cmndata {
namespace {

// Back to the line's start and wipe it: the new text may be shorter.
constexpr std::string_view kClearLine = "\r\x1b[K";

// The line is still wiped after Ctrl-C, before the report, when the terminal
// takes it; one that takes nothing does not hold the end of the run. Failing
// to draw is not worth a failure.
void write_to_terminal(int fd, std::string_view bytes) { cmn::write_to_console(fd, bytes.data(), bytes.size()); }

}  // namespace

std::string duration_text(double seconds) {
  const long total = seconds <= 0 ? 0 : static_cast<long>(std::ceil(seconds));
  const long hours = total / 3600;
  const long minutes = total / 60 % 60;
  const long secs = total % 60;
  char text[32];
  if (hours > 0) {
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", hours, minutes, secs);
  } else {
    std::snprintf(text, sizeof text, "%ld:%02ld", minutes, secs);
  }
  return text;
}

std::string progress_text(std::size_t done, std::size_t total, std::optional<double> files_per_second) {
  std::string text = std::to_string(done) + " of " + std::to_string(total) + " files";
  const bool known = files_per_second && std::isfinite(*files_per_second) && *files_per_second > 0;
  if (!known) return text + "  -- files/s  -- left";
  char rate[32];
  std::snprintf(rate, sizeof rate, "%.1f", *files_per_second);
  const std::size_t left = total > done ? total - done : 0;
  return text + "  " + rate + " files/s  " + duration_text(static_cast<double>(left) / *files_per_second) + " left";
}

ProgressLine::ProgressLine(int fd, std::size_t total, ProgressClock::time_point start)
    : fd_(fd), total_(total), active_(fd >= 0 && ::isatty(fd) == 1) {
  samples_.push_back({start, 0});
}

ProgressLine::~ProgressLine() { finish(); }

std::optional<double> ProgressLine::rate(ProgressClock::time_point now) const {
  const Sample& base = samples_.front();
  const std::chrono::duration<double> span = now - base.when;
  if (span.count() <= 0 || last_done_ <= base.done) return std::nullopt;
  return static_cast<double>(last_done_ - base.done) / span.count();
}

void ProgressLine::update(std::size_t done, ProgressClock::time_point now) {
  if (done != last_done_) {
    last_done_ = done;
    samples_.push_back({now, done});
    // Keep the newest sample from before the window as the base, and always
    // two, so a long file in progress lowers the rate instead of blanking it.
    while (samples_.size() > 2 && samples_[1].when <= now - kRateWindow) samples_.pop_front();
  }
  if (!active_) return;
  if (last_draw_ && now - *last_draw_ < kRedrawInterval) return;
  last_draw_ = now;
  draw(progress_text(done, total_, rate(now)));
}

void ProgressLine::draw(const std::string& text) {
  std::string bytes(kClearLine);
  bytes += text;
  write_to_terminal(fd_, bytes);
  drawn_ = true;
}

void ProgressLine::finish() { wipe(); }

void ProgressLine::wipe() {
  if (!active_ || !drawn_) return;
  write_to_terminal(fd_, kClearLine);
  drawn_ = false;
  last_draw_.reset();
}

}  // namespace cmndata
