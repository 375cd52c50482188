#pragma once
// An output file that appears only when complete, and that never replaces
// what it must not. What the name reaches decides:
//
//   "-", or any name that reaches the standard output (/dev/stdout, a link
//   to the file standard output was sent to)   written in place, on fd 1
//   a device or a FIFO                           written in place; the open
//                                                 waits for a FIFO's reader
//   a regular file                               written beside it and renamed
//                                                 into place by commit(); it
//                                                 keeps its mode, a symlink
//                                                 keeps pointing at the new file
//   no file yet                                  written without a name where
//                                                 the file system can, and
//                                                 linked into place by commit()
//   a folder                                     refused (EISDIR)
//
// Failures throw OutputFailure, a stop request that ends a wait throws
// StopRequested; either way, and whenever the object goes without a commit,
// an existing file stays as it was and nothing is left beside it.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/unique_fd.h"

namespace cmn {

// what() is "NAME: reason", NAME being what the caller's messages call the
// file ("standard output" for "-").
class OutputFailure : public std::runtime_error {
 public:
  OutputFailure(std::string name, int error_number);
  const std::string& name() const { return name_; }
  int error_number() const { return error_number_; }

 private:
  std::string name_;
  int error_number_;
};

class OutputFile {
 public:
  // What a caller's own look at the name found, for a run of many files
  // checked at its start: the name is then not looked at again. Anything but
  // no file or a regular file that is no link (and not standard output) is
  // looked at by the file itself. Whatever came since is met at the commit
  // as a file that appears meanwhile is.
  struct Seen {
    enum class Kind { unknown, nothing, regular_file };
    Kind kind = Kind::unknown;
    std::uint32_t mode = 0;  // of a regular file
  };

  // Opens or creates what `path` reaches (see above); `name` is what
  // messages call it, `path` itself when empty.
  explicit OutputFile(std::string path, std::string name = {});
  OutputFile(std::string path, std::string name, const Seen& seen);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Buffered.
  void write(std::string_view bytes);
  // Writes `bytes` at `offset` of what was written so far (a count known
  // only at the end). Only where the file can be written at an offset
  // (patchable()); false, and nothing written, elsewhere.
  bool patch(std::size_t offset, std::string_view bytes);
  // A regular file written from its start, or standard output sent to a
  // regular file that is not opened for appending: not a pipe, a terminal,
  // a device, nor a file that appends every write at its end.
  bool patchable() const { return patchable_; }
  // A regular file, standard output sent to one included: a write never
  // waits on a reader, so it may be made on a thread a stop signal does not
  // reach.
  bool regular() const { return regular_; }
  // Keeps every byte in memory until commit(), so that patch() works
  // anywhere: for a file whose header is known only at the end, sent to a
  // pipe.
  void hold_until_commit();
  // Writes out the rest, closes, and puts a file written beside its name (or
  // without one) in place. A stop requested until then drops the file
  // (StopRequested), one after it finds the file done.
  void commit();

  const std::string& path() const { return path_; }
  const std::string& name() const { return name_; }
  std::size_t size() const { return written_ + used_; }

 private:
  void flush();
  void write_out(const char* data, std::size_t size);
  void commit_unnamed();

  std::string path_;
  std::string name_;
  std::string target_;     // what the temporary file is renamed to
  std::string temporary_;  // empty when written in place
  UniqueFd fd_;
  bool on_standard_output_ = false;
  bool patchable_ = false;
  bool regular_ = false;
  bool unnamed_ = false;   // made without a name, linked into place by commit()
  bool replaces_ = false;  // renamed over an existing file by commit()
  std::size_t written_back_ = 0;
  std::uint64_t base_ = 0;  // the offset of the first byte written
  bool committed_ = false;
  bool hold_ = false;
  std::string buffer_;
  std::size_t used_ = 0;
  std::size_t written_ = 0;
};

// The name of a new file beside `target` in its folder: "." + its name +
// ".XXXXXX", the name cut so that the whole stays within what the folder's
// file system allows.
std::string temporary_name_beside(const std::string& target);

}  // namespace cmn
