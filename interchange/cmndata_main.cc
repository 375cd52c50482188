#include "interchange/cmndata_main.h"

#include <malloc.h>

#include <iostream>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "common/program.h"
#include "common/worker_pool.h"
#include "interchange/cmndata_run.h"

namespace {

// What a worker's arena keeps between its files; most files need far less.
constexpr int kKeptPerWorker = 16 << 20;

}  // namespace

int cmndata_main(int argc, char** argv) {
  // A stop request ends a subcommand at its next row; the output it was
  // writing is dropped, never left half-written.
  cmn::set_up_process();
  std::vector<std::string> args(argv + 1, argv + argc);
  // The allocator's policy, set once: an arena of its own for each thread
  // that works, or the workers of an allocating job queue for one lock; and
  // what a job freed stays for the next, not faulted in again for every file.
  mallopt(M_ARENA_MAX, static_cast<int>(cmn::core_count()) + 1);
  mallopt(M_TRIM_THRESHOLD, kKeptPerWorker);
  mallopt(M_MMAP_THRESHOLD, kKeptPerWorker / 2);
  cmn::ErrorStream err;
  int status = 1;
  try {
    status = cmndata::run_cmndata(std::move(args), std::cout, err.stream());
  } catch (const std::bad_alloc&) {
    // Not one input's failure: the machine's. Reported, never an abort.
    err.stream() << "cmndata: not enough memory\n";
  }
  err.stream().flush();
  std::cout.flush();
  return status;
}
