#pragma once

#include <stdexcept>

namespace cmnmake {

// A stop request (Ctrl-C, SIGTERM, SIGHUP) ended a wait or was seen between
// two rows; the run ends with INTERRUPTED.
class StopRequested : public std::runtime_error {
 public:
  StopRequested() : std::runtime_error("stop requested") {}
};

}  // namespace cmnmake
