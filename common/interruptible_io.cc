#include "common/interruptible_io.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <limits.h>

#include <algorithm>
#include <cerrno>

#include "common/stop_signals.h"

namespace cmn {
namespace {

// Waits until `fd` is ready for `events`; false when a stop was requested
// before or during the wait. A file that is always ready (a regular file)
// returns at once.
bool wait_ready(int fd, short events) {
  const StopSignalsHeld held;
  if (stop_requested()) return false;
  pollfd poll_fds[2] = {{fd, events, 0}, {stop_wake_fd(), POLLIN, 0}};
  const nfds_t count = poll_fds[1].fd >= 0 ? 2 : 1;
  for (;;) {
    if (::ppoll(poll_fds, count, nullptr, &held.wait_mask()) < 0) {
      if (errno != EINTR) return true;  // the operation itself reports what is wrong
      if (stop_requested()) return false;
      continue;
    }
    if (poll_fds[0].revents != 0) return true;
    // Only the stop's wake-up: another thread was given the signal.
    if (stop_requested()) return false;
  }
}

}  // namespace

bool IoResult::stopped() const { return error == EINTR; }

IoResult read_some(int fd, void* buffer, std::size_t size) {
  for (;;) {
    if (!wait_ready(fd, POLLIN)) return {0, EINTR};
    const ssize_t got = ::read(fd, buffer, size);
    if (got >= 0) return {static_cast<std::size_t>(got), 0};
    if (errno == EAGAIN || errno == EWOULDBLOCK) continue;
    if (errno != EINTR) return {0, errno};
    if (stop_requested()) return {0, EINTR};
  }
}

IoResult read_regular_file(int fd, void* buffer, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(fd, buffer, size);
    if (got >= 0) return {static_cast<std::size_t>(got), 0};
    if (errno != EINTR) return {0, errno};
  }
}

namespace {

IoResult write_loop(int fd, const void* data, std::size_t size, bool stoppable) {
  const auto* bytes = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < size) {
    if (stoppable && !wait_ready(fd, POLLOUT)) return {done, EINTR};
    const ssize_t wrote = ::write(fd, bytes + done, size - done);
    if (wrote > 0) {
      done += static_cast<std::size_t>(wrote);
      continue;
    }
    if (wrote < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (wrote < 0 && errno == EINTR) {
      if (stoppable && stop_requested()) return {done, EINTR};
      continue;
    }
    // A write of nothing would repeat for ever; the device took no more.
    return {done, wrote == 0 ? ENOSPC : errno};
  }
  return {done, 0};
}

// Whether a write of up to PIPE_BUF bytes would be taken without a wait.
bool takes_output_now(int fd) {
  pollfd ready{fd, POLLOUT, 0};
  return ::poll(&ready, 1, 0) == 1 && (ready.revents & POLLOUT) != 0;
}

}  // namespace

IoResult write_all(int fd, const void* data, std::size_t size) { return write_loop(fd, data, size, true); }

IoResult write_to_console(int fd, const void* data, std::size_t size, bool after_stop) {
  const auto* bytes = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const bool stopping = after_stop || stop_requested() || !wait_ready(fd, POLLOUT);
    if (stopping && !takes_output_now(fd)) return {done, EINTR};
    // No more than a pipe takes whole once it says it is ready: a write that
    // does not wait.
    const ssize_t wrote = ::write(fd, bytes + done, std::min<std::size_t>(size - done, PIPE_BUF));
    if (wrote > 0) {
      done += static_cast<std::size_t>(wrote);
      continue;
    }
    if (wrote < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    return {done, wrote == 0 ? ENOSPC : errno};
  }
  return {done, 0};
}

IoResult write_all_to_regular_file(int fd, const void* data, std::size_t size) {
  return write_loop(fd, data, size, false);
}

int open_interruptible(const char* path, int flags, mode_t mode) {
  for (;;) {
    if (stop_requested()) {
      errno = EINTR;
      return -1;
    }
    const int fd = ::open(path, flags, mode);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

}  // namespace cmn
