#include "viewer/file_access.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string_view>

#include "common/file_identity.h"
#include "common/interruptible_io.h"
#include "common/stop_signals.h"
#include "common/unique_fd.h"
#include "viewer/run_stopped.h"

namespace cmnview {
namespace {

constexpr char kTemporarySuffix[] = ".XXXXXX";

std::runtime_error read_error(std::string_view name, const std::string& reason) {
  return std::runtime_error("cannot read " + std::string(name) + ": " + reason);
}

std::runtime_error write_error(const std::filesystem::path& path, int error) {
  return std::runtime_error("cannot write " + path.string() + ": " + std::strerror(error));
}

// What a failed call leaves in errno, or RunStopped when a stop ended its wait.
int error_after(int error) {
  if (error == EINTR && cmn::stop_requested()) throw RunStopped();
  return error;
}

void write_to(int fd, const std::filesystem::path& shown, std::string_view bytes) {
  const cmn::IoResult result = cmn::write_all(fd, bytes.data(), bytes.size());
  if (result.stopped()) throw RunStopped();
  if (result.error) throw write_error(shown, result.error);
}

// "." + the name + the suffix, the name cut so that the whole stays within
// what the folder allows: a name near the limit must still be writable.
std::filesystem::path temporary_beside(const std::filesystem::path& target) {
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  if (longest <= 0) longest = NAME_MAX;
  const std::size_t room = static_cast<std::size_t>(longest) - 1 - (sizeof kTemporarySuffix - 1);
  return folder / ("." + target.filename().string().substr(0, room) + kTemporarySuffix);
}

// Creates a new file of `pattern`'s name, its trailing X's made unique, with
// the mode any new file gets: the system applies the umask (or a default
// ACL) itself. Asking for the umask would set it for every thread of the
// process meanwhile, and a caller may draw on several at once.
cmn::UniqueFd create_exclusive(std::string& pattern) {
  static constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  const std::size_t first = pattern.find_last_not_of('X') + 1;
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    for (std::size_t i = first; i < pattern.size(); ++i) pattern[i] = kLetters[random() % kLetters.size()];
    cmn::UniqueFd fd(::open(pattern.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd || errno != EEXIST) return fd;
  }
  return cmn::UniqueFd();
}

// Removes the file beside on every way out but the rename.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
  ~TemporaryFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  const std::string& path() const { return path_; }
  void kept() { path_.clear(); }

 private:
  std::string path_;
};

void replace_regular_file(const std::filesystem::path& shown, const std::filesystem::path& target,
                          const struct stat* existing, std::string_view bytes) {
  std::string name = temporary_beside(target).string();
  cmn::UniqueFd fd = create_exclusive(name);
  if (!fd) throw write_error(shown, errno);
  TemporaryFile temporary(name);
  if (existing && ::fchmod(fd.get(), existing->st_mode & 07777) != 0) throw write_error(shown, errno);
  write_to(fd.get(), shown, bytes);
  if (!fd.close()) throw write_error(shown, errno);
  // A request that comes from here on waits until the new file is in place:
  // before it, the old file is kept; after it, the drawing is done.
  const cmn::StopSignalsHeld held;
  check_stop();
  if (::rename(temporary.path().c_str(), target.c_str()) != 0) throw write_error(shown, errno);
  temporary.kept();
}

}  // namespace

std::string read_plot_bytes(int fd, std::string_view name) {
  std::string bytes;
  char buffer[1 << 16];
  for (;;) {
    const cmn::IoResult got = cmn::read_some(fd, buffer, sizeof buffer);
    if (got.stopped()) throw RunStopped();
    if (got.error) throw read_error(name, std::strerror(got.error));
    if (got.bytes == 0) return bytes;
    bytes.append(buffer, got.bytes);
    if (bytes.size() > kLargestPlotFileBytes) {
      throw read_error(name, "larger than " + std::to_string(kLargestPlotFileBytes >> 20) + " MiB, not a plot file");
    }
  }
}

std::string read_plot_bytes(const std::filesystem::path& path) {
  // A FIFO's open waits for its writer.
  const cmn::UniqueFd fd(cmn::open_interruptible(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) throw read_error(path.string(), std::strerror(error_after(errno)));
  return read_plot_bytes(fd.get(), path.string());
}

void replace_file(const std::filesystem::path& path, std::string_view bytes) {
  if (path == "-") {
    write_to(STDOUT_FILENO, "the standard output", bytes);
    return;
  }
  // What the name reaches decides, symlinks followed: a link to a device
  // must not be replaced by a file.
  struct stat reached {};
  if (::stat(path.c_str(), &reached) != 0) {
    replace_regular_file(path, path, nullptr, bytes);
    return;
  }
  if (cmn::identity_of_path(path.string()) == cmn::identity_of_fd(STDOUT_FILENO)) {
    write_to(STDOUT_FILENO, path, bytes);
    return;
  }
  if (!S_ISREG(reached.st_mode)) {
    // A FIFO's open waits for its reader.
    cmn::UniqueFd fd(cmn::open_interruptible(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    if (!fd) throw write_error(path, error_after(errno));
    write_to(fd.get(), path, bytes);
    if (!fd.close()) throw write_error(path, errno);
    return;
  }
  // Through a symlink, the file it points at is replaced and the link kept.
  std::filesystem::path target = path;
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    target = real;
    std::free(real);
  }
  replace_regular_file(path, target, &reached, bytes);
}

}  // namespace cmnview
