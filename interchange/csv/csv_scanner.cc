#include "interchange/csv/csv_scanner.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/failure.h"
#include "common/interruptible_io.h"
#include "common/stop_signals.h"

namespace cmndata::csv {
namespace {

// The size of the buffer for a file. It does not limit a record, which is gathered piece by piece
// in the caller's string.
constexpr std::size_t kReadSize = std::size_t{1} << 16;

std::string too_long(std::string_view what, std::size_t limit) {
  return std::string(what) + " longer than " + std::to_string(limit) + " bytes";
}

}  // namespace

// Returns the position just past the record's line end, or null when the piece ends first; the
// caller then passes the bytes that follow. Line ends inside quotes are counted but do not end the
// record.
const char* RecordScanner::find_end(const char* p, const char* end) {
  if (cr_ended_) {
    // The LF of a CR LF that a piece of input cut in two belongs to the
    // record that ended; anything else begins the next one.
    if (p == end) return nullptr;
    cr_ended_ = false;
    return *p == '\n' ? p + 1 : p;
  }
  while (p < end) {
    if (in_quote_) {
      const auto* quote = static_cast<const char*>(std::memchr(p, kQuote, static_cast<std::size_t>(end - p)));
      const char* stop = quote != nullptr ? quote : end;
      // A CR LF counts once: the CR adds one and the LF after it adds none. quoted_cr_ is a member
      // so that this also holds when the two fall into different pieces.
      for (; p < stop; ++p) {
        if (*p == '\n') {
          if (!quoted_cr_) ++line_ends_;
          quoted_cr_ = false;
        } else if (*p == '\r') {
          ++line_ends_;
          quoted_cr_ = true;
        } else {
          quoted_cr_ = false;
        }
      }
      if (quote == nullptr) return nullptr;
      // A doubled quote closes and opens again at once.
      p = quote + 1;
      in_quote_ = false;
      quoted_cr_ = false;
      continue;
    }
    const auto* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    const char* stop = lf != nullptr ? lf : end;
    // Each search stops at what the one before found, so the earliest of LF, quote and CR decides.
    // A quote beyond the LF belongs to a later record and must not open a quoted field here.
    const auto* quote = static_cast<const char*>(std::memchr(p, kQuote, static_cast<std::size_t>(stop - p)));
    const char* before = quote != nullptr ? quote : stop;
    if (const auto* cr = static_cast<const char*>(std::memchr(p, '\r', static_cast<std::size_t>(before - p)))) {
      ++line_ends_;
      // With the CR as the last byte of the piece, it is not yet known whether an LF follows, so
      // the decision is left to the next call.
      if (cr + 1 < end) return cr[1] == '\n' ? cr + 2 : cr + 1;
      cr_ended_ = true;
      return nullptr;
    }
    if (quote != nullptr) {
      p = quote + 1;
      in_quote_ = true;
      continue;
    }
    if (lf != nullptr) {
      ++line_ends_;
      return lf + 1;
    }
    return nullptr;
  }
  return nullptr;
}

// Removes one line end at most. The LF goes first, so "a\r\n" shrinks from 3 to 1, as "a\n" and
// "a\r" do from 2.
std::size_t without_line_end(const char* record, std::size_t size) {
  if (size > 0 && record[size - 1] == '\n') --size;
  if (size > 0 && record[size - 1] == '\r') --size;
  return size;
}

// The fields are views into r, which is changed in place, so r must stay alive and unmoved while
// they are used. The size must exclude the record's own line end. An empty record gives one empty
// field.
void split_fields(char* r, std::size_t size, long line, const Dialect& dialect, std::string_view name,
                  std::vector<Field>& fields) {
  fields.clear();
  std::size_t i = 0;
  std::size_t line_start = 0;
  const auto column_of = [&](std::size_t at) { return static_cast<long>(at - line_start + 1); };
  for (;;) {
    Field f;
    f.line = line;
    f.column = column_of(i);
    if (i < size && r[i] == kQuote) {
      f.quoted = true;
      // Unquoted in place: the text only ever gets shorter than its bytes.
      std::size_t out = i;
      std::size_t j = i + 1;
      for (;;) {
        if (j >= size) throw cmn::place_failure(name, f.line, f.column, "a quoted field is not closed");
        const char c = r[j];
        if (c == kQuote) {
          if (j + 1 < size && r[j + 1] == kQuote) {
            r[out++] = kQuote;
            j += 2;
            continue;
          }
          ++j;
          break;
        }
        r[out++] = c;
        ++j;
        // j is already past c, so a CR followed by LF is left for the LF to count. Columns after
        // the line end start again from 1.
        if (c == '\n' || (c == '\r' && (j >= size || r[j] != '\n'))) {
          ++line;
          line_start = j;
        }
        if (out - i > kMostFieldBytes) {
          throw cmn::place_failure(name, f.line, f.column, too_long("a field", kMostFieldBytes));
        }
      }
      f.text = std::string_view(r + i, out - i);
      i = j;
      if (i < size && r[i] != dialect.separator) {
        throw cmn::place_failure(name, line, column_of(i), "a character after the closing quote of a field");
      }
    } else {
      // Byte by byte: fields are mostly a few characters, where two calls of
      // memchr cost more than the bytes they pass.
      const char* const start = r + i;
      const char* const stop = r + size;
      const char* p = start;
      while (p != stop && *p != dialect.separator && *p != kQuote) ++p;
      // A quote has meaning only as the first character of a field, so a"b is an error.
      if (p != stop && *p == kQuote) {
        throw cmn::place_failure(name, line, column_of(static_cast<std::size_t>(p - r)),
                                 "a double quote inside an unquoted field");
      }
      const auto end = static_cast<std::size_t>(p - r);
      if (end - i > kMostFieldBytes) {
        throw cmn::place_failure(name, f.line, f.column, too_long("a field", kMostFieldBytes));
      }
      f.text = std::string_view(start, end - i);
      i = end;
    }
    fields.push_back(f);
    // The test comes before the step over the separator. For "a," the separator is passed, i
    // equals size, and one more round adds the empty last field.
    if (i >= size) return;
    ++i;  // the separator
  }
}

// Standard input is duplicated so that fd_ owns a descriptor of its own and closing it leaves the
// original open.
CsvInput::CsvInput(const std::string& path, std::string name, const Dialect& dialect)
    : name_(std::move(name)), dialect_(dialect) {
  if (path == "-") {
    fd_.reset(::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0));
  } else {
    // A FIFO's open waits for its writer; a stop ends the wait.
    fd_.reset(cmn::open_interruptible(path.c_str(), O_RDONLY | O_CLOEXEC));
  }
  if (!fd_) {
    if (errno == EINTR && cmn::stop_requested()) throw cmn::StopRequested();
    throw cmn::file_failure(name_, std::strerror(errno));
  }
  buffer_.resize(kReadSize);
}

// The whole input is in the buffer from the start and marked as ended, so refill never turns to
// fd_.
CsvInput::CsvInput(InMemory, std::string bytes, std::string name, const Dialect& dialect)
    : name_(std::move(name)), dialect_(dialect), buffer_(std::move(bytes)) {
  length_ = buffer_.size();
  ended_ = true;
}

bool CsvInput::refill() {
  if (ended_) return false;
  plain_known_ = false;
  // What is left of the buffer moves to its front; the rest is read.
  if (at_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + at_, length_ - at_);
    length_ -= at_;
    at_ = 0;
  }
  const cmn::IoResult r = cmn::read_some(fd_.get(), buffer_.data() + length_, buffer_.size() - length_);
  if (r.stopped()) throw cmn::StopRequested();
  if (r.error != 0) throw cmn::file_failure(name_, std::strerror(r.error));
  if (r.bytes == 0) {
    ended_ = true;
    return false;
  }
  length_ += r.bytes;
  return true;
}

// Appends one record with its line end to out, which may already hold others, and returns false
// when no bytes are left. A last record without a line end still counts.
bool CsvInput::take_record(std::string& out) {
  if (!started_) {
    started_ = true;
    // A byte order mark, as spreadsheets write it, is not part of the first name.
    while (length_ - at_ < kByteOrderMark.size() && refill()) {
    }
    if (std::string_view(buffer_.data() + at_, length_ - at_).starts_with(kByteOrderMark)) {
      at_ += kByteOrderMark.size();
    }
  }
  const std::size_t start = out.size();
  const long line = scanner_.line_ends() + 1;
  for (;;) {
    if (at_ == length_ && !refill()) return out.size() > start;
    const char* const begin = buffer_.data() + at_;
    const char* const end = buffer_.data() + length_;
    const char* record_end = scanner_.find_end(begin, end);
    const char* const taken = record_end != nullptr ? record_end : end;
    out.append(begin, static_cast<std::size_t>(taken - begin));
    at_ += static_cast<std::size_t>(taken - begin);
    // Checked after each piece, so an unclosed quote cannot gather the whole rest of a large file
    // in memory. The message gives the line where the record began.
    if (out.size() - start > kMostRecordBytes) {
      throw cmn::place_failure(name_, line, 1, too_long("a record", kMostRecordBytes));
    }
    if (record_end != nullptr) return true;
  }
}

bool CsvInput::next(std::vector<Field>& fields) {
  record_.clear();
  record_line_ = scanner_.line_ends() + 1;
  if (!take_record(record_)) return false;
  split_fields(record_.data(), without_line_end(record_.data(), record_.size()), record_line_, dialect_, name_, fields);
  return true;
}

std::size_t CsvInput::next_records(Records& out, std::size_t wanted) {
  out.bytes.clear();
  out.ends.clear();
  out.lines.clear();
  out.unfound = 0;
  while (out.ends.size() < wanted && out.bytes.size() < kRunBytes) {
    if (started_) {
      take_plain_records(out, wanted);
      if (out.ends.size() >= wanted || out.bytes.size() >= kRunBytes) break;
    }
    const long line = scanner_.line_ends() + 1;
    if (!take_record(out.bytes)) break;
    out.ends.push_back(static_cast<std::uint32_t>(out.bytes.size()));
    out.lines.push_back(line);
  }
  return out.ends.size();
}

// Most tables have no quote and no CR: their records end at each LF, found
// a buffer at a time rather than by the scanner's three searches a record.
void CsvInput::take_plain_records(Records& out, std::size_t wanted) {
  while (out.ends.size() < wanted && out.bytes.size() < kRunBytes && scanner_.between_records()) {
    if (at_ == length_ && !refill()) return;
    if (!plain_known_ || at_ > plain_to_) {
      const char* const from = buffer_.data() + at_;
      const auto size = length_ - at_;
      const auto* cr = static_cast<const char*>(std::memchr(from, '\r', size));
      const auto before = cr != nullptr ? static_cast<std::size_t>(cr - from) : size;
      const auto* quote = static_cast<const char*>(std::memchr(from, kQuote, before));
      plain_to_ = at_ + (quote != nullptr ? static_cast<std::size_t>(quote - from) : before);
      plain_known_ = true;
    }
    const char* const begin = buffer_.data() + at_;
    const char* const end = buffer_.data() + plain_to_;
    const std::size_t base = out.bytes.size();
    long line = scanner_.line_ends();
    const char* p = begin;
    while (out.ends.size() < wanted && base + static_cast<std::size_t>(p - begin) < kRunBytes) {
      const auto* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
      // One past its limit is the scanner's to refuse.
      if (lf == nullptr || static_cast<std::size_t>(lf + 1 - p) > kMostRecordBytes) break;
      p = lf + 1;
      out.ends.push_back(static_cast<std::uint32_t>(base + static_cast<std::size_t>(p - begin)));
      out.lines.push_back(++line);
    }
    // A quote, a CR or a record the buffer cuts: the scanner takes that one.
    if (p == begin) return;
    out.bytes.append(begin, static_cast<std::size_t>(p - begin));
    scanner_.pass_lines(line - scanner_.line_ends());
    at_ += static_cast<std::size_t>(p - begin);
  }
}

namespace {

// The LFs of [p, p + n), sixteen bytes at a time: counting them is all the
// reading thread does of a block's records.
std::size_t count_line_feeds(const char* p, std::size_t n) {
  using Bytes = unsigned char __attribute__((vector_size(16)));
  std::size_t count = 0;
  std::size_t i = 0;
  const std::size_t whole = n - n % sizeof(Bytes);
  while (i < whole) {
    // A lane's sum wraps past 255: it is added up before.
    const std::size_t stop = std::min(whole, i + 255 * sizeof(Bytes));
    Bytes sums{};
    for (; i < stop; i += sizeof(Bytes)) {
      Bytes v;
      std::memcpy(&v, p + i, sizeof v);
      sums -= reinterpret_cast<Bytes>(v == '\n');
    }
    for (std::size_t k = 0; k < sizeof(Bytes); ++k) count += sums[k];
  }
  for (; i < n; ++i) count += p[i] == '\n' ? 1 : 0;
  return count;
}

// The offset of the first quote or CR in [p, p + n), n when none.
std::size_t plain_prefix(const char* p, std::size_t n) {
  const auto* cr = static_cast<const char*>(std::memchr(p, '\r', n));
  const std::size_t before = cr != nullptr ? static_cast<std::size_t>(cr - p) : n;
  const auto* quote = static_cast<const char*>(std::memchr(p, kQuote, before));
  return quote != nullptr ? static_cast<std::size_t>(quote - p) : before;
}

}  // namespace

std::size_t CsvInput::next_block(Records& out, std::size_t most_bytes, std::size_t wanted) {
  if (!started_ || !scanner_.between_records()) return next_records(out, wanted);
  out.bytes.clear();
  out.ends.clear();
  out.lines.clear();
  out.unfound = 0;
  plain_known_ = false;
  // What the buffer holds first; then, once it is used up, the input read
  // straight into the block, which saves copying most of the bytes.
  const std::size_t from_buffer = std::min(length_ - at_, most_bytes);
  out.bytes.assign(buffer_.data() + at_, from_buffer);
  at_ += from_buffer;
  std::size_t plain = plain_prefix(out.bytes.data(), out.bytes.size());
  bool read = false;
  while (plain == out.bytes.size() && out.bytes.size() < most_bytes && at_ == length_ && !ended_) {
    const std::size_t had = out.bytes.size();
    out.bytes.resize(most_bytes);
    const cmn::IoResult r = cmn::read_some(fd_.get(), out.bytes.data() + had, most_bytes - had);
    if (r.stopped()) throw cmn::StopRequested();
    if (r.error != 0) throw cmn::file_failure(name_, std::strerror(r.error));
    out.bytes.resize(had + r.bytes);
    if (r.bytes == 0) {
      ended_ = true;
      break;
    }
    read = true;
    plain = had + plain_prefix(out.bytes.data() + had, r.bytes);
  }
  std::size_t end = plain;
  while (end > 0 && out.bytes[end - 1] != '\n') --end;
  std::size_t count = count_line_feeds(out.bytes.data(), end);
  if (count > wanted) {
    // Short records: no more than were asked for, so that what a worker
    // makes of them stays the size it expects.
    const char* const base = out.bytes.data();
    const char* p = base;
    for (std::size_t i = 0; i < wanted; ++i) {
      p = static_cast<const char*>(std::memchr(p, '\n', end - static_cast<std::size_t>(p - base))) + 1;
    }
    end = static_cast<std::size_t>(p - base);
    count = wanted;
  }
  // The bytes after the last whole record go back to the buffer.
  const std::size_t rest = out.bytes.size() - end;
  if (read) {
    if (buffer_.size() < rest + kReadSize) buffer_.resize(rest + kReadSize);
    std::memcpy(buffer_.data(), out.bytes.data() + end, rest);
    at_ = 0;
    length_ = rest;
  } else {
    at_ -= rest;
  }
  out.bytes.resize(end);
  if (end == 0) return next_records(out, wanted);
  out.unfound = count;
  out.first_line = scanner_.line_ends() + 1;
  scanner_.pass_lines(static_cast<long>(out.unfound));
  return out.unfound;
}

void find_ends(Records& r) {
  if (r.unfound == 0) return;
  r.ends.resize(r.unfound);
  r.lines.resize(r.unfound);
  const char* const base = r.bytes.data();
  const char* const end = base + r.bytes.size();
  const char* p = base;
  for (std::size_t i = 0; i < r.unfound; ++i) {
    p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p))) + 1;
    r.ends[i] = static_cast<std::uint32_t>(p - base);
    r.lines[i] = r.first_line + static_cast<long>(i);
  }
  r.unfound = 0;
}

std::vector<std::string_view> record_views(const Records& r) {
  std::vector<std::string_view> views;
  std::uint32_t start = 0;
  for (std::uint32_t end : r.ends) {
    views.emplace_back(r.bytes.data() + start, end - start);
    start = end;
  }
  return views;
}

}  // namespace cmndata::csv
