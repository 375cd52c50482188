#pragma once
// Many independent jobs (one per input file) worked on by a pool of threads:
//
//   PoolOptions options;
//   options.workers = jobs_option;                  // -j N; 0: one per core
//   options.progress = [&](std::size_t ended) { line.update(ended); };
//   const PoolResult result = run_pool(inputs.size(), [&](std::size_t i, unsigned worker) {
//     OutputFile out(output_of(inputs[i]));         // common/output_file.h
//     ... read inputs[i], write to out ...
//     out.commit();                                 // only now does the file appear
//     return JobOutput{};
//   }, options);
//
// A job fails by throwing; that never stops the other jobs. Only the
// failures' messages are kept, so a run's memory grows with the workers, not
// with the jobs. A job runs on several threads at once with the others: what
// it shares needs a lock, and it prints nothing itself.
//
// With `deliver`, what each job returns is handed over in the jobs' order on
// the calling thread (the lines of a report that must follow the inputs),
// while at most a few results per worker wait for their turn. With one
// worker the jobs run on the calling thread itself, one after the other.
//
// A stop request (common/stop_signals.h) starts no new job. The running ones
// see it at their next check, or as EINTR in a read, write or open that waits
// (the stop signal is passed on to each busy worker, again and again until it
// ends), and end by throwing: their output, never committed, is removed.
// Every job finished before it is kept.

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace cmn {

// One per core, or 1 where that is unknown or there are no threads.
unsigned core_count();

// The threads for work that gains from at most `most_useful` of them:
// `wanted` (0: one per core), never more than `most_useful`, at least one.
unsigned worker_count(unsigned wanted, std::size_t most_useful);

struct JobFailure {
  std::size_t index;
  std::string message;  // the exception's what()
};

struct PoolResult {
  std::size_t total = 0;
  std::size_t succeeded = 0;
  std::vector<JobFailure> failures;  // in job order
  int stop_signal = 0;               // the signal that stopped the run, 0 when none did
  unsigned workers = 0;              // threads used

  bool stopped() const { return stop_signal != 0; }
};

// What a job hands back, in job order: text for an output the jobs share (a
// line of a report), and notes for the user (warnings), which the caller
// shows where its messages go.
struct JobOutput {
  std::string text;
  std::vector<std::string> notes;
};

using PoolJob = std::function<JobOutput(std::size_t index, unsigned worker)>;

// A job's failure that comes with notes for the user, the warnings that
// explain it: the failure is kept as any other, and the notes are delivered
// in the job's turn, as a result's are, with no text.
class FailureWithNotes : public std::runtime_error {
 public:
  FailureWithNotes(const std::string& message, std::vector<std::string> notes)
      : std::runtime_error(message), notes_(std::move(notes)) {}
  const std::vector<std::string>& notes() const { return notes_; }

 private:
  std::vector<std::string> notes_;
};

struct PoolOptions {
  // 0: one per core. Never more than there are jobs; fewer when the system
  // gives no more threads (one, the calling thread, at the least).
  unsigned workers = 0;
  // On the calling thread, with the number of jobs ended, whenever one ends
  // with something to deliver, and a few times a second.
  std::function<void(std::size_t ended)> progress;
  // On the calling thread, in job order, with what each job that did not
  // fail returned, and the notes of one that failed with FailureWithNotes.
  // What it throws ends the run: no new job is started, and run_pool
  // rethrows it once the running ones have ended.
  std::function<void(std::size_t index, JobOutput&& output)> deliver;
};

// Runs `job` for every index below `jobs` and returns when every job has
// ended or, after a stop request, every running one has. A job that throws
// after a stop request counts as stopped, not failed: its failure is most
// likely the interruption itself. `worker` (0 to workers - 1) indexes
// per-worker buffers kept across jobs.
PoolResult run_pool(std::size_t jobs, const PoolJob& job, const PoolOptions& options = {});

}  // namespace cmn
