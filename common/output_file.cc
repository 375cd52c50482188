#include "common/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>

#include "common/file_identity.h"
#include "common/interruptible_io.h"
#include "common/stop_signals.h"

namespace cmn {
namespace {

constexpr std::size_t kBufferSize = 1 << 16;
constexpr std::size_t kWriteBackStep = 1 << 20;
constexpr std::string_view kTemporarySuffix = ".XXXXXX";

// The errno of a failed call, or StopRequested when a stop ended its wait.
int error_after(int error) {
  if (error == EINTR && stop_requested()) throw StopRequested();
  return error;
}

// Makes `pattern`'s trailing X's into a name `make` can make (it returns
// false with EEXIST when the name is taken); false after 100 taken names or
// another failure, errno telling which.
template <typename Make>
bool fill_uniquely(std::string& pattern, Make make) {
  static constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  const std::size_t first = pattern.find_last_not_of('X') + 1;
  thread_local std::minstd_rand random(std::random_device{}());
  for (int attempt = 0; attempt < 100; ++attempt) {
    for (std::size_t i = first; i < pattern.size(); ++i) pattern[i] = kLetters[random() % kLetters.size()];
    if (make(pattern)) return true;
    if (errno != EEXIST) return false;
  }
  return false;
}

// Creates a new file of `pattern`'s name, its trailing X's made unique, with
// the mode any new file gets: the system applies the umask (or a default
// ACL) itself. Asking for the umask would set it for every thread of the
// process meanwhile, and callers write on several at once.
UniqueFd create_exclusive(std::string& pattern) {
  UniqueFd fd;
  fill_uniquely(pattern, [&](const std::string& name) {
    fd.reset(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    return static_cast<bool>(fd);
  });
  return fd;
}

// A file made without a name in its folder (O_TMPFILE) is given one by a
// link through /proc: where either is missing, files are made with a name
// beside their target.
bool unnamed_files_linkable() {
  static const bool linkable = ::access("/proc/self/fd", X_OK) == 0;
  return linkable;
}

// Where standard output can be written at an offset, the offset it stands at.
bool offset_of_standard_output(int fd, std::uint64_t& offset) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const int flags = ::fcntl(fd, F_GETFL);
  // Every write of a file opened for appending goes to its end, pwrite's too.
  if (flags < 0 || (flags & O_APPEND) != 0) return false;
  const off_t at = ::lseek(fd, 0, SEEK_CUR);
  if (at < 0) return false;
  offset = static_cast<std::uint64_t>(at);
  return true;
}

}  // namespace

OutputFailure::OutputFailure(std::string name, int error_number)
    : std::runtime_error(name + ": " + std::strerror(error_number)),
      name_(std::move(name)),
      error_number_(error_number) {}

std::string temporary_name_beside(const std::string& target) {
  const std::size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  // Asked once for a run of files into one folder (an archive's thousands).
  static std::mutex mutex;
  static std::string asked_folder;
  static long asked_longest = 0;
  long longest = 0;
  {
    const std::lock_guard lock(mutex);
    if (asked_longest > 0 && asked_folder == folder) {
      longest = asked_longest;
    } else {
      longest = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
      if (longest <= 0) longest = NAME_MAX;
      asked_folder = folder;
      asked_longest = longest;
    }
  }
  const std::size_t room = static_cast<std::size_t>(longest) - 1 - kTemporarySuffix.size();
  return folder + "." + name.substr(0, room) + std::string(kTemporarySuffix);
}

OutputFile::OutputFile(std::string path, std::string name) : OutputFile(std::move(path), std::move(name), Seen{}) {}

OutputFile::OutputFile(std::string path, std::string name, const Seen& seen)
    : path_(std::move(path)), name_(std::move(name)) {
  if (name_.empty()) name_ = path_ == "-" ? "standard output" : path_;
  buffer_.resize(kBufferSize);
  struct stat reached {};
  bool exists = false;
  bool link = false;
  const bool looked = seen.kind != Seen::Kind::unknown && path_ != "-";
  if (looked) {
    exists = seen.kind == Seen::Kind::regular_file;
    reached.st_mode = static_cast<mode_t>(S_IFREG | (seen.mode & 07777));
  } else if (path_ != "-" && ::lstat(path_.c_str(), &reached) == 0) {
    // Most names are no link, which the lstat tells: one call for both.
    link = S_ISLNK(reached.st_mode);
    exists = !link || ::stat(path_.c_str(), &reached) == 0;
  }
  const FileIdentity reached_identity{static_cast<std::uint64_t>(reached.st_dev),
                                      static_cast<std::uint64_t>(reached.st_ino)};
  if (path_ == "-" || (!looked && exists && reached_identity == identity_of_fd(STDOUT_FILENO))) {
    fd_.reset(::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0));
    if (!fd_) throw OutputFailure(name_, errno);
    on_standard_output_ = true;
    struct stat st {};
    regular_ = ::fstat(fd_.get(), &st) == 0 && S_ISREG(st.st_mode);
    patchable_ = offset_of_standard_output(fd_.get(), base_);
    return;
  }
  if (exists && S_ISDIR(reached.st_mode)) throw OutputFailure(name_, EISDIR);
  if (exists && !S_ISREG(reached.st_mode)) {
    fd_.reset(open_interruptible(path_.c_str(), O_WRONLY | O_CLOEXEC));
    if (!fd_) throw OutputFailure(name_, error_after(errno));
    return;
  }
  // A new file is made without a name and linked into its folder at the
  // commit: one operation on the folder, which many files written into it at
  // once all wait for, where a file beside it and a rename take two.
  if (!exists && unnamed_files_linkable()) {
    const std::size_t slash = path_.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path_.substr(0, slash + 1);
    fd_.reset(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    if (fd_) {
      target_ = path_;
      unnamed_ = true;
      patchable_ = true;
      regular_ = true;
      return;
    }
    // The file system makes no file without a name.
  }
  // Through a symlink, the file it points at is replaced and the link kept.
  target_ = path_;
  if (exists && link) {
    if (char* real = ::realpath(path_.c_str(), nullptr)) {
      target_ = real;
      std::free(real);
    }
  }
  std::string temporary = temporary_name_beside(target_);
  fd_ = create_exclusive(temporary);
  if (!fd_) throw OutputFailure(name_, errno);
  temporary_ = temporary;
  replaces_ = exists;
  if (exists && ::fchmod(fd_.get(), reached.st_mode & 07777) != 0) {
    const int error = errno;
    fd_.reset();
    ::unlink(temporary_.c_str());
    throw OutputFailure(name_, error);
  }
  patchable_ = true;
  regular_ = true;
}

OutputFile::~OutputFile() {
  if (!committed_ && !temporary_.empty()) {
    fd_.reset();
    ::unlink(temporary_.c_str());
  }
}

void OutputFile::write_out(const char* data, std::size_t size) {
  // A stop is looked at before each chunk and before the rename; a regular
  // file never keeps a write waiting for it.
  const IoResult r = regular_ ? write_all_to_regular_file(fd_.get(), data, size) : write_all(fd_.get(), data, size);
  if (r.stopped()) throw StopRequested();
  if (r.error != 0) throw OutputFailure(name_, r.error);
  written_ += size;
#ifdef __linux__
  // ext4 writes a file back before a rename puts it over another one (so
  // that a crash leaves no empty file), all at once inside the rename: begun
  // here as the bytes come, most of it is under way by then.
  if (replaces_ && written_ - written_back_ >= kWriteBackStep) {
    ::sync_file_range(fd_.get(), static_cast<off_t>(written_back_), static_cast<off_t>(written_ - written_back_),
                      SYNC_FILE_RANGE_WRITE);
    written_back_ = written_;
  }
#endif
}

void OutputFile::flush() {
  if (used_ == 0) return;
  write_out(buffer_.data(), used_);
  used_ = 0;
}

void OutputFile::write(std::string_view bytes) {
  if (hold_) {
    if (used_ + bytes.size() > buffer_.size()) buffer_.resize(std::max(2 * buffer_.size(), used_ + bytes.size()));
  } else if (bytes.size() >= buffer_.size() / 2) {
    // Large enough to go out as it is, not copied first.
    flush();
    write_out(bytes.data(), bytes.size());
    return;
  } else if (used_ + bytes.size() > buffer_.size()) {
    flush();
  }
  std::memcpy(buffer_.data() + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
}

void OutputFile::hold_until_commit() {
  hold_ = true;
  // Held from the first byte, the whole file is still in memory to patch.
  patchable_ = patchable_ || written_ == 0;
}

bool OutputFile::patch(std::size_t offset, std::string_view bytes) {
  if (!patchable_ || offset + bytes.size() > size()) return false;
  if (offset >= written_) {
    std::memcpy(buffer_.data() + (offset - written_), bytes.data(), bytes.size());
    return true;
  }
  if (offset + bytes.size() > written_) flush();
  const ssize_t n = ::pwrite(fd_.get(), bytes.data(), bytes.size(), static_cast<off_t>(base_ + offset));
  if (n != static_cast<ssize_t>(bytes.size())) throw OutputFailure(name_, n < 0 ? errno : EIO);
  return true;
}

void OutputFile::commit() {
  flush();
  if (unnamed_) {
    commit_unnamed();
    return;
  }
  // Some file systems report a failed write only at the close.
  if (!fd_.close()) throw OutputFailure(name_, errno);
  if (!temporary_.empty()) {
    // The rename never waits: a stop that comes inside it is one that came
    // after it, and the file is done.
    throw_if_stop_requested();
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) throw OutputFailure(name_, errno);
  }
  committed_ = true;
}

namespace {

// Linked by its descriptor itself where the process may (it needs the
// right to pass over permissions to find files): no name in /proc to look
// up, which costs more than the link. Once refused, through /proc.
bool link_unnamed(int fd, const std::string& file, const std::string& target) {
#ifdef AT_EMPTY_PATH
  static std::atomic<bool> by_descriptor{true};
  if (by_descriptor.load(std::memory_order_relaxed)) {
    if (::linkat(fd, "", AT_FDCWD, target.c_str(), AT_EMPTY_PATH) == 0) return true;
    if (errno != ENOENT && errno != EPERM) return false;
    by_descriptor.store(false, std::memory_order_relaxed);
  }
#else
  (void)fd;
#endif
  return ::linkat(AT_FDCWD, file.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

}  // namespace

void OutputFile::commit_unnamed() {
  const std::string file = "/proc/self/fd/" + std::to_string(fd_.get());
  throw_if_stop_requested();
  if (link_unnamed(fd_.get(), file, target_)) {
    // Some file systems report a failed write only at the close, which must
    // come after the link here; the name was free, so taking the file away
    // again loses nothing. (The file systems that make files without a name
    // are local ones, which report every failure at the write.)
    if (!fd_.close()) {
      const int error = errno;
      ::unlink(target_.c_str());
      throw OutputFailure(name_, error);
    }
    committed_ = true;
    return;
  }
  if (errno != EEXIST) throw OutputFailure(name_, errno);
  // Something took the name since the file was opened: it is replaced, as
  // it would have been by a rename.
  std::string beside = temporary_name_beside(target_);
  const bool linked = fill_uniquely(beside, [&](const std::string& name) {
    return ::linkat(AT_FDCWD, file.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
  });
  if (!linked) throw OutputFailure(name_, errno);
  int error = fd_.close() ? 0 : errno;
  if (error == 0 && ::rename(beside.c_str(), target_.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(beside.c_str());
    throw OutputFailure(name_, error);
  }
  committed_ = true;
}

}  // namespace cmn
