#pragma once
// The one way every subcommand runs its inputs, one or many:
//
//   1. refuse two inputs whose outputs would be the same file, and an output
//      that is the same file as an input or as another output (the same
//      name, the same name with its folder resolved, or the same file
//      through a link), before anything is read or written;
//   2. make the output folders usable;
//   3. run one job per input on a pool of workers (common/worker_pool.h),
//      the files side by side, a progress line on a terminal when there are
//      several;
//   4. show each job's warnings, write what the jobs give for a shared
//      output in the inputs' order, and list every failure at the end;
//   5. end with the status: 0 done, 1 after a failure, 2 for a command line
//      that asks the impossible, 128 plus the signal after a stop.
//
// One input is the same road with one job.

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <span>
#include <string>
#include <vector>

#include "common/output_file.h"
#include "common/worker_pool.h"

namespace cmndata {

struct RunPlan {
  // One job each; "-" is standard input. The command line's own list, not a
  // copy: an archive's names are many.
  std::span<const std::string> inputs;
  std::vector<std::string> shared_inputs;  // read by every job: a strat file, a descriptor
  // The files the job of input i writes; "-" is standard output.
  std::function<std::vector<std::string>(std::size_t i)> outputs_of;
  // Made usable before any work (a missing last folder is made).
  std::vector<std::string> output_folders;
  // The one output every job's text goes to, in the inputs' order; empty
  // for none.
  std::string shared_output;
  unsigned jobs = 0;  // -j N; 0: one per core
  // Where given, filled by the check with what each job's first output
  // reached then, one for each input: for the job's cmn::OutputFile, which
  // then asks the file system nothing more of its name.
  std::vector<cmn::OutputFile::Seen>* seen_first_outputs = nullptr;
};

// A job reads plan.inputs[index] and writes its outputs (each appearing only
// when complete), or throws: cmn::Failure (any exception) for a failure of
// that input, cmn::StopRequested after a stop. What it returns is the text
// for the shared output and its warnings.
using Job = std::function<cmn::JobOutput(std::size_t index, unsigned worker)>;

int drive(const RunPlan& plan, const Job& job, std::ostream& err);

// The checks of step 1 alone: the message of the first output that may not
// be written, and the status it ends with (2 when the names alone show it,
// 1 when the file system does); status 0 when there is none.
struct Refusal {
  int status = 0;
  std::string message;
};
Refusal check_outputs(const RunPlan& plan);

}  // namespace cmndata
