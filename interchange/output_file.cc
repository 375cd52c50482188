/*
 * Gathers written bytes in a buffer and sends them to one descriptor: a temporary file beside the
 * final name, an existing device or pipe, or a duplicate of standard output. The constructor picks
 * among these, and a non-empty temp_path_ means that a rename is still owed. written_ counts the
 * bytes already handed to the descriptor and used_ those waiting in the buffer; write, flush and
 * patch rely on that split to tell where an offset lies. commit comes last, and without it the
 * destructor unlinks the temporary file.
 */
#include "interchange/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <vector>

#include "common/interruptible_io.h"

namespace cmndata {
namespace {

constexpr std::size_t kBufferSize = 1 << 16;

Failure write_failure(const std::string& path, int error) {
  return file_failure(path == "-" ? "standard output" : path, std::strerror(error));
}

// "out/a.csv" gives "out/.a.csv.XXXXXX". Staying in the same folder lets commit rename within one
// file system.
std::string temp_name_beside(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  return folder + "." + base + ".XXXXXX";
}

mode_t current_umask() {
  // The mask can be read only by setting another, so it is put back at once.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

}  // namespace

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {
  buffer_.resize(kBufferSize);
  if (path_ == "-") {
    // A duplicate, so that closing fd_ leaves the process's own standard output open.
    fd_.reset(::dup(STDOUT_FILENO));
    if (!fd_) throw write_failure(path_, errno);
    struct stat st {};
    // patch counts offsets from the start of the file, so they match only when nothing was written
    // before this object.
    patchable_ = ::fstat(fd_.get(), &st) == 0 && S_ISREG(st.st_mode) && ::lseek(fd_.get(), 0, SEEK_CUR) == 0;
    return;
  }
  struct stat st {};
  const bool exists = ::stat(path_.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) throw file_failure(path_, std::strerror(EISDIR));
  if (exists && !S_ISREG(st.st_mode)) {
    // A device or a pipe cannot be replaced: written in place.
    fd_.reset(cmn::open_interruptible(path_.c_str(), O_WRONLY | O_CLOEXEC));
    if (!fd_) throw write_failure(path_, errno);
    return;
  }
  std::string name = temp_name_beside(path_);
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  fd_.reset(::mkostemp(buffer.data(), O_CLOEXEC));
  if (!fd_) throw write_failure(path_, errno);
  temp_path_ = buffer.data();
  // A new file gets the usual permissions, an existing one keeps its own.
  const mode_t mode = exists ? (st.st_mode & 07777) : (0666 & ~current_umask());
  if (::fchmod(fd_.get(), mode) != 0) {
    // errno is saved before unlink can change it. The file is removed here because a constructor
    // that throws gets no destructor call.
    const int error = errno;
    ::unlink(temp_path_.c_str());
    throw write_failure(path_, error);
  }
  patchable_ = true;
}

OutputFile::~OutputFile() {
  if (!committed_ && !temp_path_.empty()) {
    fd_.reset();
    ::unlink(temp_path_.c_str());
  }
}

void OutputFile::flush() {
  if (used_ == 0) return;
  const cmn::IoResult r = cmn::write_all(fd_.get(), buffer_.data(), used_);
  if (r.stopped()) throw Stopped();
  if (r.error != 0) throw write_failure(path_, r.error);
  written_ += used_;
  used_ = 0;
}

void OutputFile::write(std::string_view bytes) {
  if (hold_) {
    // At least doubling keeps many small writes cheap: 65000 bytes held plus 1000 more turn 65536
    // into 131072.
    if (used_ + bytes.size() > buffer_.size()) buffer_.resize(std::max(2 * buffer_.size(), used_ + bytes.size()));
  } else if (used_ + bytes.size() > buffer_.size()) {
    flush();
    // Larger than the whole buffer: written directly, in order because the flush went first.
    if (bytes.size() > buffer_.size()) {
      const cmn::IoResult r = cmn::write_all(fd_.get(), bytes.data(), bytes.size());
      if (r.stopped()) throw Stopped();
      if (r.error != 0) throw write_failure(path_, r.error);
      written_ += bytes.size();
      return;
    }
  }
  std::memcpy(buffer_.data() + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
}

bool OutputFile::patch(std::size_t offset, std::string_view bytes) {
  if (!patchable_ || offset + bytes.size() > size()) return false;
  if (offset + bytes.size() <= written_) {
    const ssize_t n = ::pwrite(fd_.get(), bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (n != static_cast<ssize_t>(bytes.size())) throw write_failure(path_, n < 0 ? errno : EIO);
    return true;
  }
  // Wholly in the buffer: with written_ at 65536, offset 65540 is buffer index 4.
  if (offset >= written_) {
    std::memcpy(buffer_.data() + (offset - written_), bytes.data(), bytes.size());
    return true;
  }
  if (hold_) return false;
  // Across the flushed part and the buffer: flush, then patch the file.
  flush();
  // Ends after one step: the flush made written_ equal to size(), so the first case takes it.
  return patch(offset, bytes);
}

void OutputFile::commit() {
  flush();
  if (!temp_path_.empty()) {
    // Some file systems report a failed write only at close.
    if (!fd_.close()) throw write_failure(path_, errno);
    if (::rename(temp_path_.c_str(), path_.c_str()) != 0) throw write_failure(path_, errno);
  } else if (!fd_.close()) {
    throw write_failure(path_, errno);
  }
  // Set only after the rename, so that a failure above still lets the destructor drop the
  // temporary file.
  committed_ = true;
}

}  // namespace cmndata
