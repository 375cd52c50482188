#pragma once
// Thrown where a stop request (Ctrl-C, SIGTERM, SIGHUP) is seen, so that the
// run unwinds, removing what it had begun, and ends with the signal's status.

#include <exception>

#include "common/stop_signals.h"

namespace cmnview {

class RunStopped : public std::exception {
 public:
  const char* what() const noexcept override { return "interrupted"; }
};

// Throws RunStopped when a stop was requested.
inline void check_stop() {
  if (cmn::stop_requested()) throw RunStopped();
}

}  // namespace cmnview
