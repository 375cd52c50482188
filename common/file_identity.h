#pragma once
// Which file a name or an open descriptor stands for, so that two names for
// one file (a symlink, a hard link, "./X" and "X") are told apart from two
// files.

#include <cstdint>
#include <optional>
#include <string>

namespace cmn {

struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The file the path reaches, symlinks followed; nothing when there is none.
std::optional<FileIdentity> identity_of_path(const std::string& path);
std::optional<FileIdentity> identity_of_fd(int fd);

}  // namespace cmn
