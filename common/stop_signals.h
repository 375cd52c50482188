#pragma once
// The requests to stop a run: Ctrl-C (SIGINT), SIGTERM and SIGHUP, all
// handled alike. The handler only notes the first one; the program acts on it
// at its next check, closing its files on the way out, and ends with status
// 128 plus the signal's number, as a shell reports a signal.
//
// The handlers are installed without SA_RESTART, so a read(), write() or
// open() that waits on a pipe, a FIFO, a terminal or a device returns EINTR
// and the program sees the request (see interruptible_io.h). SIGPIPE and
// SIGXFSZ are ignored: a closed console or a file-size limit then shows as a
// failed write, which the program reports, instead of killing it silently.

#include <signal.h>

#include <exception>

namespace cmn {

// Also lets the stop signals through when the program was started with them
// held back.
void install_stop_handlers();

bool stop_requested();
// The signal of the first request, 0 when none came.
int stop_signal();
// 128 plus stop_signal().
int stop_exit_status();
// Forgets a request; for a run driven in-process after another one.
void clear_stop_request();

// Thrown where a stop request is seen, so that the run unwinds, removing what
// it had begun, and ends with stop_exit_status().
class StopRequested : public std::exception {
 public:
  const char* what() const noexcept override { return "stopped"; }
};

// Throws StopRequested when a stop was requested.
void throw_if_stop_requested();

// Readable once a stop was requested (until the request is cleared), -1
// before the handlers are installed: a wait that watches it ends on a stop
// whichever thread of the process the signal was given to.
int stop_wake_fd();

// The stop signals as a set, for masks and waits.
sigset_t stop_signal_set();

// While it lives the stop signals are held back, so that a step that must
// not be cut in two (putting a finished file in place) completes; a request
// made meanwhile arrives when it ends.
class StopSignalsHeld {
 public:
  StopSignalsHeld();
  ~StopSignalsHeld();
  StopSignalsHeld(const StopSignalsHeld&) = delete;
  StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;
  // The mask before, with the stop signals let through: the one to wait
  // under in ppoll or pselect, so a request made just before the wait is
  // not lost.
  const sigset_t& wait_mask() const { return wait_mask_; }

 private:
  sigset_t previous_;
  sigset_t wait_mask_;
};

}  // namespace cmn
