// Loaded into a program under test (LD_PRELOAD): once CMN_FAIL_CLOSE_OF is
// set, a close of a file whose path holds it, or of a file written that has
// no name yet (made with O_TMPFILE), closes it and then fails with EIO, as
// NFS or a quota reports a write that failed only when the file is closed.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" int close(int fd) {
  using Close = int (*)(int);
  static const Close real_close = reinterpret_cast<Close>(dlsym(RTLD_NEXT, "close"));
  const char* part = std::getenv("CMN_FAIL_CLOSE_OF");
  char link[64];
  char path[4096];
  ssize_t n = -1;
  if (part != nullptr && *part != '\0') {
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    n = readlink(link, path, sizeof path - 1);
  }
  const int flags = fcntl(fd, F_GETFL);
  const int closed = real_close(fd);
  if (closed == 0 && n > 0) {
    path[n] = '\0';
    static constexpr char kNoName[] = " (deleted)";
    const bool written = flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
    const bool unnamed = written && n > static_cast<ssize_t>(sizeof kNoName) - 1 &&
                         std::strcmp(path + n - (sizeof kNoName - 1), kNoName) == 0;
    if (std::strstr(path, part) != nullptr || unnamed) {
      errno = EIO;
      return -1;
    }
  }
  return closed;
}
