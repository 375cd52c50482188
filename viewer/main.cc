#include <iostream>
#include <string>
#include <vector>

#include "common/stop_signals.h"
#include "viewer/viewer_run.h"

int main(int argc, char** argv) {
  // First of all, so that a request is never lost to the default action:
  // Ctrl-C, SIGTERM and SIGHUP are noted and acted on at the next check.
  cmn::install_stop_handlers();
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> args(argv + 1, argv + argc);
  return cmnview::run_cmnview(args, {std::cout, std::cerr});
}
