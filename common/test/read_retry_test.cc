// What read_some does with what a read gives besides bytes. The reads of
// the code under test go through a stand-in (linked with --wrap=read) that
// gives the errors of a case first, as a file shared with another reader
// does: the poll says it is readable, and the other reader took the bytes.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/interruptible_io.h"
#include "common/unique_fd.h"

namespace {

int g_watched_fd = -1;
std::deque<int> g_errors_first;

}  // namespace

// The linker's --wrap gives these names; they cannot be others.
// NOLINTNEXTLINE(bugprone-reserved-identifier)
extern "C" ssize_t __real_read(int fd, void* buffer, size_t size);

// NOLINTNEXTLINE(bugprone-reserved-identifier)
extern "C" ssize_t __wrap_read(int fd, void* buffer, size_t size) {
  if (fd == g_watched_fd && !g_errors_first.empty()) {
    errno = g_errors_first.front();
    g_errors_first.pop_front();
    return -1;
  }
  return __real_read(fd, buffer, size);
}

namespace {

TEST(InterruptibleIo, ReadSomeWaitsAgainWhereAReadWouldOnlyWait) {
  struct Case {
    const char* name;
    std::deque<int> errors_first;
    std::string got;
    int error;
  };
  const std::vector<Case> cases = {
      {"bytes at once", {}, "abc", 0},
      {"a non-blocking input another reader emptied first", {EAGAIN, EWOULDBLOCK}, "abc", 0},
      {"a signal that is no stop", {EINTR}, "abc", 0},
      {"a read error", {EIO}, "", EIO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_NONBLOCK | O_CLOEXEC), 0);
    const cmn::UniqueFd read_end(ends[0]), write_end(ends[1]);
    ASSERT_EQ(::write(ends[1], "abc", 3), 3);
    g_watched_fd = ends[0];
    g_errors_first = c.errors_first;
    char buffer[16];
    const cmn::IoResult r = cmn::read_some(ends[0], buffer, sizeof buffer);
    g_watched_fd = -1;
    EXPECT_EQ(std::string(buffer, r.bytes), c.got);
    EXPECT_EQ(r.error, c.error);
  }
}

}  // namespace
