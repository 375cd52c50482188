#include "common/stop_signals.h"

#include <atomic>

#include "common/exit_status.h"

namespace cmn {
namespace {

// Lock-free, so the handler may store to it; read by any thread.
std::atomic<int> requested_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void on_stop_signal(int signal) {
  int none = 0;
  requested_signal.compare_exchange_strong(none, signal, std::memory_order_relaxed);
}

}  // namespace

void install_stop_handlers() {
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a wait must end on a request
  for (const int signal : kStopSignals) sigaction(signal, &action, nullptr);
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

void clear_stop_request() { requested_signal.store(0, std::memory_order_relaxed); }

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
