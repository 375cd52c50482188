/*
 * Asks the system for a file's device and inode numbers, by path or by open descriptor, so that
 * results from either can be compared; a failed call gives nothing.
 */
#include "common/file_identity.h"

#include <sys/stat.h>

namespace cmn {
namespace {

FileIdentity identity(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

}  // namespace

std::optional<FileIdentity> identity_of_path(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return identity(info);
}

std::optional<FileIdentity> identity_of_fd(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::nullopt;
  return identity(info);
}

}  // namespace cmn
