#pragma once
// Stands in for a full disk: while it lives, a file may not grow past `bytes`.
// A child process started meanwhile inherits the limit. SIGXFSZ keeps its
// default action here, as it has for a user: a program that must survive the
// limit ignores the signal itself (cmn::install_stop_handlers), and a test
// that writes in-process calls that first.

#include <sys/resource.h>

namespace testkit {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    rlimit limited = old_;
    limited.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &old_); }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_{};
};

}  // namespace testkit
