#include "common/console_output.h"

#include "common/interruptible_io.h"
#include "common/stop_signals.h"

namespace cmn {

int ConsoleOutput::sync() {
  if (gone_ || pending_.empty()) {
    pending_.clear();
    return 0;
  }
  const bool stopping = after_stop_ || stop_requested();
  const IoResult wrote = stopping ? write_to_console(fd_, pending_.data(), pending_.size(), after_stop_)
                                  : write_all(fd_, pending_.data(), pending_.size());
  if (wrote.stopped()) {
    // Kept for the next flush, unless the console has had its chance.
    pending_.erase(0, stopping ? pending_.size() : wrote.bytes);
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

}  // namespace cmn
