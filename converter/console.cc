#include "converter/console.h"

#include <algorithm>

#include "common/interruptible_io.h"
#include "common/integer_field.h"
#include "converter/name_resolution.h"

namespace cmnmake {

int ConsoleOutput::sync() {
  if (gone_ || pending_.empty()) {
    pending_.clear();
    return 0;
  }
  const cmn::IoResult wrote = after_stop_ ? cmn::write_to_console(fd_, pending_.data(), pending_.size(), true)
                                          : cmn::write_all(fd_, pending_.data(), pending_.size());
  if (wrote.stopped()) {
    // Kept for the next flush, unless the console has had its chance.
    pending_.erase(0, after_stop_ ? pending_.size() : wrote.bytes);
    return 0;
  }
  // EPIPE or any other refusal: nobody is reading the console any more.
  if (wrote.error != 0) gone_ = true;
  pending_.clear();
  return 0;
}

ConsoleOutput::int_type ConsoleOutput::overflow(int_type c) {
  if (!traits_type::eq_int_type(c, traits_type::eof())) pending_ += traits_type::to_char_type(c);
  if (pending_.size() >= kBufferSize) sync();
  return traits_type::not_eof(c);
}

std::streamsize ConsoleOutput::xsputn(const char* s, std::streamsize n) {
  if (!gone_) pending_.append(s, static_cast<std::size_t>(n));
  if (pending_.size() >= kBufferSize) sync();
  return n;
}

Console::Console(int answers_fd, std::ostream& out, bool interactive)
    : answers_(answers_fd, kWordListLength),
      out_(out),
      output_(dynamic_cast<ConsoleOutput*>(out.rdbuf())),
      interactive_(interactive) {}

void Console::after_stop() {
  if (output_ != nullptr) output_->after_stop();
}

void Console::write(std::string_view text) { out_.write(text.data(), static_cast<std::streamsize>(text.size())); }

void Console::end_line() { write("\r\n"); }

void Console::flush() { out_.flush(); }

std::string Console::read_answer(std::string_view question) {
  flush();
  awaiting_answer_ = true;
  cmn::ReadLine line = answers_.read_line();
  if (line.kind == cmn::ReadLine::Kind::stopped) throw StopRequested();
  awaiting_answer_ = false;
  if (line.kind == cmn::ReadLine::Kind::end) throw InputEnded(std::string(question));
  return std::move(line.text);
}

void Console::show_row_counter(int row) {
  char text[5] = {'\r'};
  cmn::write_integer_field(row, 4, text + 1);
  write(std::string_view(text, sizeof text));
  counter_shown_ = true;
  if (interactive_) flush();
}

}  // namespace cmnmake
