#pragma once
// Standard output or error as a console sees it: buffered, written as the
// console takes it. A console that has gone away (a closed pipe) takes
// nothing more, and the program goes on without it; bytes whose write a
// stop cut short are kept for the next flush. Once a stop came, the console
// gets only what it takes at once, so that one which reads nothing (a full
// pipe, a terminal held by Ctrl-S) cannot keep the run from ending.

#include <streambuf>
#include <string>

namespace cmn {

class ConsoleOutput : public std::streambuf {
 public:
  explicit ConsoleOutput(int fd) : fd_(fd) {}
  ~ConsoleOutput() override { sync(); }
  // A stop came, and the program may take it back to finish its work (as
  // cmnmake does to keep its last rows): the console stays as after a stop.
  void after_stop() { after_stop_ = true; }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  static constexpr std::size_t kBufferSize = 8192;
  int fd_;
  bool gone_ = false;
  bool after_stop_ = false;
  std::string pending_;
};

}  // namespace cmn
