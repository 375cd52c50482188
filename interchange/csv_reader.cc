/*
 * Takes bytes from a file, or from a string given whole, and splits them into records field by
 * field. The parser looks one byte ahead with peek(), which refills the buffer when it is used up,
 * and steps with get(), which keeps the line and column that fields and failures report. With a
 * string the end is marked from the start, so fill() reads nothing.
 */
#include "interchange/csv_reader.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "common/interruptible_io.h"
#include "interchange/failure.h"

namespace cmndata {

CsvReader::CsvReader(const std::string& path, std::string name, char separator)
    : name_(std::move(name)), separator_(separator) {
  if (path == "-") {
    fd_.reset(::dup(0));
  } else {
    fd_.reset(cmn::open_interruptible(path.c_str(), O_RDONLY | O_CLOEXEC));
  }
  if (!fd_) throw file_failure(name_, std::strerror(errno));
  buffer_.resize(1 << 16);
}

CsvReader::CsvReader(InMemory, std::string bytes, std::string name, char separator)
    : name_(std::move(name)), separator_(separator), from_memory_(true), buffer_(std::move(bytes)) {
  length_ = buffer_.size();
  ended_ = true;
}

void CsvReader::reset(std::string_view bytes, long first_line) {
  buffer_.assign(bytes.data(), bytes.size());
  at_ = 0;
  length_ = buffer_.size();
  ended_ = true;
  // A run from the middle of an input has no byte order mark to pass over, so next() must not look
  // for one.
  started_ = true;
  line_ = first_line;
  column_ = 1;
}

std::string CsvReader::take_buffered() {
  std::string rest = buffer_.substr(at_, length_ - at_);
  at_ = length_;
  return rest;
}

bool CsvReader::fill() {
  if (ended_) return false;
  // This overwrites the whole buffer, so it must wait until peek() finds at_ at length_, with
  // nothing left unread.
  const cmn::IoResult r = cmn::read_some(fd_.get(), buffer_.data(), buffer_.size());
  if (r.stopped()) throw Stopped();
  if (r.error == EISDIR || r.error != 0) throw file_failure(name_, std::strerror(r.error));
  if (r.bytes == 0) {
    ended_ = true;
    return false;
  }
  at_ = 0;
  length_ = r.bytes;
  return true;
}

inline int CsvReader::peek() {
  if (at_ == length_ && !fill()) return -1;
  return static_cast<unsigned char>(buffer_[at_]);
}

inline int CsvReader::get() {
  const int c = peek();
  if (c < 0) return c;
  ++at_;
  if (c == '\n') {
    ++line_;
    column_ = 1;
  } else {
    ++column_;
  }
  return c;
}

bool CsvReader::next(std::vector<CsvField>& fields) {
  if (!started_) {
    started_ = true;
    if (peek() == 0xEF) {
      // A byte order mark, as spreadsheets write it, is not part of the first name.
      if (at_ + 3 <= length_ && buffer_.compare(at_, 3, "\xEF\xBB\xBF") == 0) at_ += 3;
    }
  }
  // A line end that closes the input begins no further record, while an empty line gives a record
  // of one empty field.
  if (peek() < 0) return false;
  record_line_ = line_;
  std::size_t count = 0;
  for (;;) {
    if (count == fields.size()) fields.emplace_back();
    CsvField& f = fields[count++];
    f.text.clear();
    f.line = line_;
    f.column = column_;
    f.quoted = false;
    int c = peek();
    if (c == '"') {
      f.quoted = true;
      get();
      for (;;) {
        c = get();
        if (c < 0) throw place_failure(name_, f.line, f.column, "a quoted field is not closed");
        if (c == '"') {
          // The byte after a quote decides: a second quote is consumed and one is kept, anything
          // else means the field has closed.
          if (peek() == '"') {
            get();
            f.text += '"';
            continue;
          }
          break;
        }
        f.text += static_cast<char>(c);
      }
      c = peek();
      if (c == '\r') {
        get();
        c = peek();
        if (c != '\n') throw place_failure(name_, line_, column_ - 1, "a CR not followed by LF after a closing quote");
      }
      if (c >= 0 && c != separator_ && c != '\n') {
        throw place_failure(name_, line_, column_, "a character after the closing quote of a field");
      }
    } else {
      // Unquoted: up to the separator or the line end, a buffer's run at a time.
      for (;;) {
        c = peek();
        if (c < 0 || c == separator_ || c == '\n') break;
        if (c == '"') throw place_failure(name_, line_, column_, "a double quote inside an unquoted field");
        std::size_t end = at_;
        while (end < length_) {
          const char b = buffer_[end];
          if (b == separator_ || b == '\n' || b == '"') break;
          ++end;
        }
        f.text.append(buffer_, at_, end - at_);
        // The run holds no LF and bypasses get(), so the column moves on by its length here and
        // the line stays.
        column_ += static_cast<long>(end - at_);
        at_ = end;
      }
      // The CR can be dropped only once the LF is seen: the buffer may have ended between the two.
      if (c == '\n' && !f.text.empty() && f.text.back() == '\r') f.text.pop_back();
    }
    c = get();
    // A separator promises another field, even at the end of the input: "a," gives two fields, the
    // second empty.
    if (c == separator_) continue;
    break;  // a line end or the end of the input
  }
  fields.resize(count);
  return true;
}

}  // namespace cmndata
