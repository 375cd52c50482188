#pragma once
// A communications file that cannot be made or written, as the file error its
// report shows; a stop request that ended a wait to write, as a stop.

#include "communications/write_failure.h"
#include "converter/file_error.h"
#include "converter/stop_requested.h"

namespace cmnmake {

// Not for Fault::stopped, which is no file error.
FileError file_error_of(const communications::WriteFailure& failure);

// Runs one call of the communications writer; what it throws leaves as
// FileError or StopRequested.
template <typename Step>
auto on_communications_file(Step&& step) {
  try {
    return step();
  } catch (const communications::WriteFailure& failure) {
    if (failure.fault() == communications::WriteFailure::Fault::stopped) throw StopRequested();
    throw file_error_of(failure);
  }
}

}  // namespace cmnmake
