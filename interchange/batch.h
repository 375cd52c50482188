#pragma once
// Many input files worked on at once by a pool of threads, for every
// many-file command (info, export, plot):
//
//   cmn::install_stop_handlers();               // once, in main
//   prepare_output_folder(dir);                 // output_folder.h; Failure → status 1
//   if (auto clash = output_clash(inputs, dir, ".csv")) ...  // refuse before any work
//   BatchOptions options;  options.workers = jobs;  // -j N; 0: one per core
//   const BatchResult result = run_batch(inputs, [&](const JobContext& job) {
//     OutputFile out(output_path_in(dir, job.input(), ".csv"));  // output_file.h
//     ... read job.input(), write to out, job.throw_if_stopped() between rows ...
//     out.commit();                             // only now does the file appear
//   }, options);
//   write_batch_report(std::cerr, result);
//   return result.exit_status();
//
// A job reports failure by throwing (Failure, or any std::exception); it
// never stops the other files. Only the failures' messages are kept, so the
// memory a run takes grows with the workers, not with the files. The job is
// called from several threads at once: what it shares needs a lock, and it
// prints nothing itself (its messages would cut into the progress line).
//
// A stop request (Ctrl-C, SIGTERM, SIGHUP, through common/stop_signals.h)
// starts no new job. The running ones see it through JobContext, or as EINTR
// in a waiting read, write or open (the runner passes the signal on to every
// worker still busy, again and again until it ends), and end by throwing
// (cmndata::Stopped, or anything): their OutputFile, never committed, is
// removed. Every file finished before is kept, and the run ends with
// 128 plus the signal.

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace cmndata {

// What a job is given.
class JobContext {
 public:
  JobContext(const std::string& input, std::size_t index, unsigned worker)
      : input_(input), index_(index), worker_(worker) {}

  const std::string& input() const { return input_; }
  // The input's place in the list, from 0.
  std::size_t index() const { return index_; }
  // The worker running the job, from 0 to workers - 1: an index into
  // per-worker buffers kept across jobs.
  unsigned worker() const { return worker_; }

  // Whether a stop was requested; a long job asks between its steps.
  bool stop_requested() const;
  // Throws cmndata::Stopped when a stop was requested.
  void throw_if_stopped() const;

 private:
  const std::string& input_;
  std::size_t index_;
  unsigned worker_;
};

// Throws on failure; see above.
using Job = std::function<void(const JobContext&)>;

struct BatchOptions {
  // 0: std::thread::hardware_concurrency() (1 when unknown). Never more
  // than there are inputs.
  unsigned workers = 0;
  // The progress line goes here when it is a terminal (progress.h); -1: none.
  int progress_fd = 2;
};

struct FileFailure {
  std::string input;
  std::string message;  // the exception's what()
};

struct BatchResult {
  std::size_t total = 0;      // inputs given
  std::size_t succeeded = 0;  // jobs that returned
  std::vector<FileFailure> failures;  // in input order
  int stop_signal = 0;        // the signal that stopped the run, 0 when none did
  unsigned workers = 0;       // threads used

  bool stopped() const { return stop_signal != 0; }
  // 128 plus the signal after a stop, 1 after a failure, else 0.
  int exit_status() const;
};

unsigned default_workers();

// Runs `job` once per input, on `options.workers` threads, and returns when
// every job has ended or, after a stop request, every running one has.
// A job that throws after a stop request counts as stopped, not failed: its
// failure is most likely the interruption itself.
BatchResult run_batch(const std::vector<std::string>& inputs, const Job& job, const BatchOptions& options = {});

// One line per failure, in input order, "cmndata: FILE: message" (the file
// named once when the message already begins with it), then a count when any
// failed or the run was stopped. Nothing after a clean run.
void write_batch_report(std::ostream& err, const BatchResult& result, std::string_view program = "cmndata");

}  // namespace cmndata
