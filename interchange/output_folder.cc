/*
 * Decides whether a folder can receive output, makes it when only its last part is missing, and
 * builds the paths of files inside it. prepare_output_folder works from the errno of stat, then
 * proves the result by making and removing a probe file, for an existing folder and a new one
 * alike. The path function works on text alone and never looks at the disk.
 */
#include "interchange/output_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "common/failure.h"

namespace cmndata {
namespace {

// Works on the text only: "a/b/" gives "a", "out" gives "." and "/out" gives "/".
std::string parent_of(const std::string& folder) {
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Creates and removes a file: access(W_OK) says yes to root on a read-only
// mount and knows nothing of a full inode table.
void check_writable(const std::string& folder) {
  std::string name = folder + "/.cmndata-probe-XXXXXX";
  // mkostemp writes the name it chose over the XXXXXX, so it needs a writable, zero-terminated
  // copy; unlink then finds the real name in the same buffer.
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  const int fd = ::mkostemp(buffer.data(), O_CLOEXEC);
  if (fd < 0) throw cmn::file_failure(folder, std::string("cannot write in this folder: ") + std::strerror(errno));
  ::close(fd);
  ::unlink(buffer.data());
}

}  // namespace

void prepare_output_folder(const std::string& folder) {
  if (folder.empty()) throw cmn::Failure("the output folder's name is empty");
  struct stat st {};
  if (::stat(folder.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode)) throw cmn::file_failure(folder, "exists and is not a folder");
    check_writable(folder);
    return;
  }
  if (errno == ENOTDIR) {
    // A part of the path is a file.
    throw cmn::file_failure(folder, "cannot be made: " + parent_of(folder) + " is not a folder");
  }
  if (errno != ENOENT) throw cmn::file_failure(folder, std::strerror(errno));
  const std::string parent = parent_of(folder);
  if (::stat(parent.c_str(), &st) != 0) {
    if (errno == ENOENT)
      throw cmn::file_failure(folder, "cannot be made: its parent folder " + parent + " does not exist");
    throw cmn::file_failure(folder, "cannot be made: " + parent + ": " + std::strerror(errno));
  }
  if (!is_folder(parent)) throw cmn::file_failure(folder, "cannot be made: " + parent + " is not a folder");
  // EEXIST is let through because another process may have made the folder since the first stat.
  // It can also mean a link that leads nowhere, which the is_folder test below refuses.
  if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
    throw cmn::file_failure(folder, std::string("cannot be made: ") + std::strerror(errno));
  }
  // Made by another run meanwhile, or made here: either way it must take files.
  if (!is_folder(folder)) throw cmn::file_failure(folder, "exists and is not a folder");
  check_writable(folder);
}

std::string output_path_in(std::string_view folder, std::string_view input, std::string_view extension) {
  std::string_view name = input;
  while (name.size() > 1 && name.back() == '/') name.remove_suffix(1);
  if (const std::size_t slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  // Only the last extension goes: "CORE.V1.SET" keeps "CORE.V1". The dot > 0 test leaves a name
  // like ".SET" whole.
  if (const std::size_t dot = name.rfind('.'); dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  std::string path(folder);
  // An empty folder gets no slash, so the result is the bare file name; StratFolder relies on this
  // to form the name it looks up.
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  path += extension;
  return path;
}

bool is_folder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace cmndata
