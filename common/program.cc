/*
 * Answers a lone help or version request on the caller's stream, and readies stop signals and the
 * standard streams before a program's first input or output.
 */
#include "common/program.h"

#include <unistd.h>

#include <iostream>

#include "common/exit_status.h"
#include "common/stop_signals.h"

namespace cmn {

// CMN_VERSION is given to this file alone, from the project's version.
std::string_view program_version() { return CMN_VERSION; }

std::string version_line(std::string_view program) {
  std::string line(program);
  line += ' ';
  line += program_version();
  line += '\n';
  return line;
}

std::optional<int> answer_lone_option(int argc, const char* const* argv, std::string_view program,
                                      std::string_view usage, std::ostream& out, int failed) {
  // argv[0] counts too, so 2 means exactly one argument: "--help x" makes 3 and is left to the
  // program.
  if (argc != 2) return std::nullopt;
  const std::string_view option = argv[1];
  if (option == "--help") {
    out << usage;
  } else if (option == "--version") {
    out << version_line(program);
  } else {
    return std::nullopt;
  }
  // Flushed here so that a write that fails late still turns into `failed`.
  return out.flush() ? kExitSuccess : failed;
}

void set_up_process() {
  install_stop_handlers();
  std::ios::sync_with_stdio(false);
}

// `output_` is declared before `stream_`, so it is built before its address is used and outlives
// the stream.
ErrorStream::ErrorStream() : output_(STDERR_FILENO), stream_(&output_) {}

}  // namespace cmn
