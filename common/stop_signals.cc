#include "common/stop_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "common/exit_status.h"

namespace cmn {
namespace {

// Lock-free, so the handler may store to it; read by any thread.
std::atomic<int> requested_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// A pipe the handler writes a byte into: a wait of any thread watches its
// other end, so a stop ends it whichever thread the signal was given to.
std::atomic<int> wake_write{-1};
std::atomic<int> wake_read{-1};

extern "C" void on_stop_signal(int signal) {
  int none = 0;
  requested_signal.compare_exchange_strong(none, signal, std::memory_order_relaxed);
  const int saved = errno;
  const int fd = wake_write.load(std::memory_order_relaxed);
  const char byte = 0;
  if (fd >= 0 && ::write(fd, &byte, 1) < 0) {
    // Full: a wake-up is there already.
  }
  errno = saved;
}

void drain_wake_pipe() {
  const int fd = wake_read.load(std::memory_order_relaxed);
  char bytes[64];
  while (fd >= 0 && ::read(fd, bytes, sizeof bytes) > 0) {
  }
}

}  // namespace

void install_stop_handlers() {
  int fds[2];
  if (wake_read.load() < 0 && ::pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
    wake_read.store(fds[0]);
    wake_write.store(fds[1]);
  }
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a wait must end on a request
  for (const int signal : kStopSignals) {
    // A signal the parent ignores stays ignored: under nohup a hangup must
    // not end the run, nor Ctrl-C a job a shell started in the background.
    struct sigaction inherited {};
    if (sigaction(signal, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
  // A mask is inherited across exec: a parent that held the stop signals back
  // would otherwise leave every wait of ours deaf to Ctrl-C.
  const sigset_t stops = stop_signal_set();
  pthread_sigmask(SIG_UNBLOCK, &stops, nullptr);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
  sigaction(SIGXFSZ, &ignore, nullptr);
}

bool stop_requested() { return requested_signal.load(std::memory_order_relaxed) != 0; }

int stop_signal() { return requested_signal.load(std::memory_order_relaxed); }

void throw_if_stop_requested() {
  if (stop_requested()) throw StopRequested();
}

int stop_exit_status() { return exit_status_after_signal(stop_signal()); }

void clear_stop_request() {
  requested_signal.store(0, std::memory_order_relaxed);
  drain_wake_pipe();
}

int stop_wake_fd() { return wake_read.load(std::memory_order_relaxed); }

sigset_t stop_signal_set() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : kStopSignals) sigaddset(&set, signal);
  return set;
}

StopSignalsHeld::StopSignalsHeld() {
  const sigset_t stops = stop_signal_set();
  pthread_sigmask(SIG_BLOCK, &stops, &previous_);
  wait_mask_ = previous_;
  for (const int signal : kStopSignals) sigdelset(&wait_mask_, signal);
}

StopSignalsHeld::~StopSignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

}  // namespace cmn
