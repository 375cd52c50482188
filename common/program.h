#pragma once
// What the entries of the four programs share: the one version number, the
// answer to a lone --help or --version, and the set-up of the process.

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "common/console_output.h"

namespace cmn {

// The version every program reports: the project's one number.
std::string_view program_version();

// What --version writes: "cmnview 1.1.0\n".
std::string version_line(std::string_view program);

// For the programs that take no options of their own: `--help` or
// `--version` alone on the command line writes `usage` or the version line
// to `out` and gives the exit status (`failed` when the text could not be
// written); any other command line is the program's, and gives nothing.
std::optional<int> answer_lone_option(int argc, const char* const* argv, std::string_view program,
                                      std::string_view usage, std::ostream& out, int failed);

// Before a program's first read or write: from here on a stop request
// (Ctrl-C, SIGTERM, SIGHUP) is noted and acted on at the next check, never
// lost to the default action; and C++'s standard streams go their own way,
// unsynchronised with C's, which no program mixes with them.
void set_up_process();

// Standard error for a program's messages: written as the terminal takes
// them, and after a stop only what it takes at once, so that a full pipe
// cannot hold the end of the run. What is left goes out when it ends.
class ErrorStream {
 public:
  ErrorStream();
  ErrorStream(const ErrorStream&) = delete;
  ErrorStream& operator=(const ErrorStream&) = delete;
  ~ErrorStream() { stream_.flush(); }
  std::ostream& stream() { return stream_; }

 private:
  ConsoleOutput output_;
  std::ostream stream_;
};

}  // namespace cmn
