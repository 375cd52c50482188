// The stop requests of the browser build, which has no signals: nothing in a
// page can send one, so no request ever comes. The page ends a run that must
// not go on by ending its worker.

#include "common/stop_signals.h"

#include "common/exit_status.h"

namespace cmn {

void install_stop_handlers() {}

bool stop_requested() { return false; }

int stop_signal() { return 0; }

void throw_if_stop_requested() {}

int stop_exit_status() { return exit_status_after_signal(stop_signal()); }

void clear_stop_request() {}

// No descriptor: poll passes over a negative one.
int stop_wake_fd() { return -1; }

sigset_t stop_signal_set() {
  sigset_t set;
  sigemptyset(&set);
  return set;
}

StopSignalsHeld::StopSignalsHeld() {
  sigemptyset(&previous_);
  sigemptyset(&wait_mask_);
}

StopSignalsHeld::~StopSignalsHeld() {}

}  // namespace cmn
