#include "common/line_reader.h"

#include <algorithm>
#include <cstring>

#include "common/interruptible_io.h"

namespace cmn {
namespace {

constexpr std::size_t kReadSize = 4096;

}  // namespace

LineReader::LineReader(int fd, std::size_t keep) : fd_(fd), keep_(keep) {}

ReadLine LineReader::read_line() {
  ReadLine line;
  line.kind = ReadLine::Kind::line;
  std::size_t length = 0;  // characters of the line so far, kept or not
  char last = '\0';
  bool any = false;
  for (;;) {
    if (buffer_at_ == buffer_.size()) {
      if (ended_) break;
      buffer_.resize(kReadSize);
      buffer_at_ = 0;
      const IoResult got = read_some(fd_, buffer_.data(), buffer_.size());
      buffer_.resize(got.bytes);
      if (got.stopped()) {
        line.kind = ReadLine::Kind::stopped;
        line.text.clear();
        return line;
      }
      // A read error ends the input as its end does: no answer can come.
      if (got.bytes == 0) {
        ended_ = true;
        break;
      }
    }
    any = true;
    const char* start = buffer_.data() + buffer_at_;
    const std::size_t available = buffer_.size() - buffer_at_;
    const auto* newline = static_cast<const char*>(std::memchr(start, '\n', available));
    const std::size_t take = newline ? static_cast<std::size_t>(newline - start) : available;
    // One more than kept, so that a CR right after the kept part can still be
    // told from a character beyond it.
    if (line.text.size() <= keep_) line.text.append(start, std::min(take, keep_ + 1 - line.text.size()));
    if (take > 0) last = start[take - 1];
    length += take;
    buffer_at_ += take + (newline ? 1 : 0);
    if (newline) break;
  }
  if (!any) {
    line.kind = ReadLine::Kind::end;
    return line;
  }
  if (last == '\r') --length;
  line.too_long = length > keep_;
  line.text.resize(std::min(length, keep_));
  return line;
}

}  // namespace cmn
