#pragma once
// Thrown where a stop request (Ctrl-C, SIGTERM, SIGHUP) is seen, so that the
// run unwinds, removing what it had begun, and ends with the signal's status.

#include "common/stop_signals.h"

namespace cmnview {

// The stop of every program; cmnview says "interrupted" when it ends on one.
using RunStopped = cmn::StopRequested;

// Throws RunStopped when a stop was requested.
inline void check_stop() { cmn::throw_if_stop_requested(); }

}  // namespace cmnview
