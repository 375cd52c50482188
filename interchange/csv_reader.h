#pragma once
// Reads CSV as RFC 4180 writes it, one record at a time, knowing the line and
// column where each field begins: fields separated by a comma (or a tab),
// records by LF or CR LF, a field in double quotes holding separators, quotes
// (doubled) and line ends. A UTF-8 byte order mark at the start is passed
// over. Memory holds one record.

#include <cstddef>
#include <string>
#include <vector>

#include "common/unique_fd.h"

namespace cmndata {

struct CsvField {
  std::string text;
  long line = 0;    // 1-based
  long column = 0;  // 1-based byte in that line
  bool quoted = false;
};

class CsvReader {
 public:
  // Opens `path` ("-": standard input); `name` is what messages call it.
  // Throws Failure.
  CsvReader(const std::string& path, std::string name, char separator);
  // Reads from bytes in memory (tests, fuzzers, a chunk of records).
  struct InMemory {};
  CsvReader(InMemory, std::string bytes, std::string name, char separator);
  // Reads `bytes` next, as the records from line `first_line` on.
  void reset(std::string_view bytes, long first_line);

  // For a reader that takes over after the header: the bytes read from the
  // file and not yet used, the file, whether its end was met, the line now.
  std::string take_buffered();
  int fd() const { return fd_.get(); }
  bool ended() const { return ended_ && at_ == length_; }
  long line() const { return line_; }

  // The next record into `fields` (resized; its strings reused); false at the
  // end of the input. An unclosed quote or a character after a closing quote
  // throws Failure naming its place.
  bool next(std::vector<CsvField>& fields);
  // The line where the last record began.
  long record_line() const { return record_line_; }
  const std::string& name() const { return name_; }

 private:
  int get();  // the next byte, or -1 at the end
  int peek();
  bool fill();

  std::string name_;
  char separator_;
  cmn::UniqueFd fd_;
  bool from_memory_ = false;
  std::string buffer_;
  std::size_t at_ = 0;
  std::size_t length_ = 0;
  bool ended_ = false;
  bool started_ = false;
  long line_ = 1;
  long column_ = 1;
  long record_line_ = 0;
};

}  // namespace cmndata
