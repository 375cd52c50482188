// ppoll(2) for the browser build, whose C library has poll alone. Without
// signals there is nothing for the mask to let through, and the wait is
// poll's.

#include <poll.h>
#include <signal.h>

#include <climits>
#include <ctime>

extern "C" int ppoll(struct pollfd* fds, nfds_t count, const struct timespec* timeout, const sigset_t*) {
  int milliseconds = -1;
  if (timeout != nullptr) {
    // Rounded up, as a wait must not end before its time.
    const long long whole = static_cast<long long>(timeout->tv_sec) * 1000 + (timeout->tv_nsec + 999'999) / 1'000'000;
    milliseconds = whole > INT_MAX ? INT_MAX : static_cast<int>(whole);
  }
  return poll(fds, count, milliseconds);
}
