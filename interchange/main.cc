#include <malloc.h>

#include <iostream>
#include <string>
#include <vector>

#include "interchange/cmndata_run.h"
#include "common/stop_signals.h"

int main(int argc, char** argv) {
  // A stop request ends a subcommand at its next row; the output it was
  // writing is dropped, never left half-written.
  cmn::install_stop_handlers();
  // The workers of export and import allocate little once they run; one
  // arena for all keeps the memory of a run small.
  mallopt(M_ARENA_MAX, 1);
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> args(argv + 1, argv + argc);
  const int status = cmndata::run_cmndata(args, std::cout, std::cerr);
  std::cout.flush();
  return status;
}
