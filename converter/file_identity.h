#pragma once
// Which file an open descriptor is, so that two names for one file are noticed.

#include <cstdint>

namespace cmnmake {

struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

}  // namespace cmnmake
