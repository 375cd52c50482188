#pragma once
// A file that appears only when complete: written beside its final name and
// renamed into place by commit(); dropped, with nothing left behind, when the
// object goes without a commit. "-" writes to standard output instead.

#include <cstddef>
#include <string>
#include <string_view>

#include "common/unique_fd.h"
#include "interchange/failure.h"

namespace cmndata {

class OutputFile {
 public:
  // Creates the temporary file beside `path`; throws Failure.
  explicit OutputFile(std::string path);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Buffered; throws Failure on a failed write.
  void write(std::string_view bytes);
  void write(const char* data, std::size_t size) { write(std::string_view(data, size)); }
  // Writes `bytes` at `offset` of what was written so far (a count known
  // only at the end). Only for a regular file: false for standard output
  // when it is a pipe or a terminal, and then nothing is written.
  bool patch(std::size_t offset, std::string_view bytes);
  // Whether patch() can work.
  bool patchable() const { return patchable_; }
  // Keeps every byte in memory until commit(), so that patch() works on a
  // pipe too: for a data set sent to a pipe, whose row count is known only
  // at the end.
  void hold_until_commit() {
    hold_ = true;
    patchable_ = patchable_ || written_ == 0;
  }
  // Flushes, syncs nothing, and renames into place; throws Failure.
  void commit();

  const std::string& path() const { return path_; }
  std::size_t size() const { return written_ + used_; }

 private:
  void flush();

  std::string path_;
  std::string temp_path_;  // empty for standard output
  cmn::UniqueFd fd_;
  bool patchable_ = false;
  bool committed_ = false;
  bool hold_ = false;
  std::string buffer_;
  std::size_t used_ = 0;
  std::size_t written_ = 0;
};

}  // namespace cmndata
