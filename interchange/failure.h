#pragma once
// What ends a subcommand: an input that cannot be read or taken as it is, an
// output that cannot be written. what() is the message as printed after
// "cmndata: ", naming the file and, where one exists, the line and column.

#include <exception>
#include <ostream>
#include <string>
#include <string_view>

#include "common/stop_signals.h"

namespace cmndata {

inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

class Failure : public std::exception {
 public:
  explicit Failure(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// A stop request (Ctrl-C, SIGTERM, SIGHUP) seen during the run; the run ends
// with cmn::stop_exit_status(), its output dropped.
class Stopped : public std::exception {
 public:
  const char* what() const noexcept override { return "stopped"; }
};

// "FILE: message"
inline Failure file_failure(std::string_view file, std::string_view message) {
  return Failure(std::string(file) + ": " + std::string(message));
}

// "FILE:LINE:COLUMN: message", LINE and COLUMN counted from 1.
inline Failure place_failure(std::string_view file, long line, long column, std::string_view message) {
  return Failure(std::string(file) + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " +
                 std::string(message));
}

// How every subcommand ends: `work` returns its status; a Failure is printed
// as "cmndata: message" and ends with 1, a stop with 128 plus its signal.
template <typename Work>
int report_failures(std::ostream& err, Work&& work) {
  try {
    return work();
  } catch (const Stopped&) {
    return cmn::stop_exit_status();
  } catch (const Failure& e) {
    err << "cmndata: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace cmndata
