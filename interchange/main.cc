#include <malloc.h>

#include <iostream>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "common/console_output.h"
#include "common/stop_signals.h"
#include "common/worker_pool.h"
#include "interchange/cmndata_run.h"

namespace {

// What a worker's arena keeps between its files; most files need far less.
constexpr int kKeptPerWorker = 16 << 20;

}  // namespace

int main(int argc, char** argv) {
  // A stop request ends a subcommand at its next row; the output it was
  // writing is dropped, never left half-written.
  cmn::install_stop_handlers();
  std::vector<std::string> args(argv + 1, argv + argc);
  // The allocator's policy, set once: an arena of its own for each thread
  // that works, or the workers of an allocating job queue for one lock; and
  // what a job freed stays for the next, not faulted in again for every file.
  mallopt(M_ARENA_MAX, static_cast<int>(cmn::core_count()) + 1);
  mallopt(M_TRIM_THRESHOLD, kKeptPerWorker);
  mallopt(M_MMAP_THRESHOLD, kKeptPerWorker / 2);
  std::ios::sync_with_stdio(false);
  // Messages are written as the terminal takes them, and after a stop only
  // what it takes at once.
  cmn::ConsoleOutput errors(STDERR_FILENO);
  std::ostream err(&errors);
  int status = 1;
  try {
    status = cmndata::run_cmndata(std::move(args), std::cout, err);
  } catch (const std::bad_alloc&) {
    // Not one input's failure: the machine's. Reported, never an abort.
    err << "cmndata: not enough memory\n";
  }
  err.flush();
  std::cout.flush();
  return status;
}
