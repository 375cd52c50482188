#include <iostream>
#include <string>
#include <vector>

#include <unistd.h>

#include "common/console_output.h"
#include "common/stop_signals.h"
#include "viewer/viewer_run.h"

int main(int argc, char** argv) {
  // First of all, so that a request is never lost to the default action:
  // Ctrl-C, SIGTERM and SIGHUP are noted and acted on at the next check.
  cmn::install_stop_handlers();
  std::ios::sync_with_stdio(false);
  // Messages go out as the terminal takes them; after a stop, only what it
  // takes at once, so a full pipe cannot hold the end of the run.
  cmn::ConsoleOutput errors(STDERR_FILENO);
  std::ostream err(&errors);
  const std::vector<std::string> args(argv + 1, argv + argc);
  const int status = cmnview::run_cmnview(args, {std::cout, err});
  err.flush();
  return status;
}
