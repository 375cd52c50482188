#pragma once
// Answers typed or piped to a program, one line at a time, read with read(2)
// so that a stop request ends the wait for a line. Only the first `keep`
// characters of a line are kept: the rest of a longer line is passed over as
// it arrives, so no line, however long, fills the memory.

#include <cstddef>
#include <string>

namespace cmn {

struct ReadLine {
  enum class Kind { line, end, stopped };
  Kind kind = Kind::end;
  std::string text;       // without its line end (LF, or CR LF)
  bool too_long = false;  // the line held more than `keep` characters; text has the first `keep`
};

class LineReader {
 public:
  LineReader(int fd, std::size_t keep);

  // The next line; `end` when the input ended before any character of one
  // (a last line without its LF is still a line), `stopped` on a stop request.
  ReadLine read_line();

 private:
  int fd_;
  std::size_t keep_;
  std::string buffer_;  // bytes read past the last line end
  std::size_t buffer_at_ = 0;
  bool ended_ = false;
};

}  // namespace cmn
