#include "line_input.h"

#include <sys/select.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace cmnplot {

namespace {

volatile std::sig_atomic_t break_flag = 0;

extern "C" void on_break(int) { break_flag = 1; }

bool take_break_flag() {
  if (break_flag == 0) return false;
  break_flag = 0;
  return true;
}

InputLine make_line(std::string text) {
  InputLine line;
  line.kind = InputLine::Kind::line;
  if (!text.empty() && text.back() == '\r') text.pop_back();
  line.too_long = text.size() > kMaxAnswerLength;
  if (line.too_long) text.resize(kMaxAnswerLength);
  line.text = std::move(text);
  return line;
}

}  // namespace

ScriptedInput::ScriptedInput(std::vector<std::string> lines) {
  for (auto& text : lines) pending_.push_back(make_line(std::move(text)));
}

void ScriptedInput::add_break() {
  InputLine line;
  line.kind = InputLine::Kind::break_request;
  pending_.push_back(line);
}

InputLine ScriptedInput::read_line() {
  if (pending_.empty()) return {};
  InputLine line = std::move(pending_.front());
  pending_.pop_front();
  ++lines_read_;
  return line;
}

bool ScriptedInput::break_requested() { return ++checks_ == break_at_check_; }

void install_break_handler() {
  struct sigaction action {};
  action.sa_handler = on_break;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a wait for input must see the break
  sigaction(SIGINT, &action, nullptr);
}

bool FdLineInput::break_requested() { return take_break_flag(); }

InputLine FdLineInput::read_line() {
  std::string text;
  bool over = false;  // bytes beyond what is kept are dropped up to the line end
  for (;;) {
    const auto end = pending_.find('\n');
    if (end != std::string::npos) {
      if (!over) text.append(pending_, 0, end);
      pending_.erase(0, end + 1);
      return make_line(std::move(text));
    }
    if (!over) text += pending_;
    pending_.clear();
    if (text.size() > kMaxAnswerLength + 1) {
      text.resize(kMaxAnswerLength + 1);
      over = true;
    }
    if (ended_) {
      if (text.empty()) return {};
      return make_line(std::move(text));
    }

    // SIGINT stays blocked except inside pselect, so a break that comes just
    // before the wait is not lost.
    sigset_t block, previous;
    sigemptyset(&block);
    sigaddset(&block, SIGINT);
    sigprocmask(SIG_BLOCK, &block, &previous);
    if (take_break_flag()) {
      sigprocmask(SIG_SETMASK, &previous, nullptr);
      InputLine line;
      line.kind = InputLine::Kind::break_request;
      return line;
    }
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(fd_, &readable);
    const int ready = pselect(fd_ + 1, &readable, nullptr, nullptr, nullptr, &previous);
    const int wait_error = errno;
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    if (ready < 0) {
      if (wait_error == EINTR) continue;  // the flag, if set, is seen above
      ended_ = true;
      continue;
    }
    char buffer[4096];
    const ssize_t got = ::read(fd_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ended_ = true;
      continue;
    }
    pending_.append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace cmnplot
