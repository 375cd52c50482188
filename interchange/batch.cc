#include "interchange/batch.h"

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <ostream>
#include <system_error>
#include <thread>
#include <utility>

#include "common/exit_status.h"
#include "common/stop_signals.h"
#include "common/unique_fd.h"
#include "interchange/failure.h"
#include "interchange/progress.h"

namespace cmndata {
namespace {

// How often the waiting thread looks round without being woken: it redraws
// the progress line, and after a stop it passes the signal on again to the
// workers still busy, so that one which entered a blocking call just after
// the last one is woken too.
constexpr long kLookRoundNanoseconds = 100'000'000;

// What a worker's arena keeps between its files; most files need far less.
constexpr int kKeptPerWorker = 16 << 20;

struct IndexedFailure {
  std::size_t index;
  FileFailure failure;
};

struct Shared {
  Shared(const std::vector<std::string>& inputs_, const Job& job_, int wake_fd_)
      : inputs(inputs_), job(job_), wake_fd(wake_fd_) {}

  const std::vector<std::string>& inputs;
  const Job& job;
  int wake_fd;
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> succeeded{0};
  std::atomic<std::size_t> ended{0};  // succeeded or failed, not stopped
  std::mutex mutex;
  std::vector<IndexedFailure> failures;
};

void wake(int fd) {
  const char byte = 0;
  // A full pipe already holds a wake-up.
  while (::write(fd, &byte, 1) < 0 && errno == EINTR) {
  }
}

void record_failure(Shared& shared, std::size_t index, std::string message) {
  const std::lock_guard lock(shared.mutex);
  shared.failures.push_back({index, {shared.inputs[index], std::move(message)}});
}

void run_jobs(Shared& shared, unsigned worker, std::atomic<bool>& finished) {
  while (!cmn::stop_requested()) {
    const std::size_t index = shared.next.fetch_add(1, std::memory_order_relaxed);
    if (index >= shared.inputs.size()) break;
    bool ended = true;
    try {
      shared.job(JobContext(shared.inputs[index], index, worker));
      shared.succeeded.fetch_add(1, std::memory_order_relaxed);
    } catch (const Stopped&) {
      ended = false;
    } catch (const std::exception& e) {
      ended = !cmn::stop_requested();
      if (ended) record_failure(shared, index, e.what());
    } catch (...) {
      ended = !cmn::stop_requested();
      if (ended) record_failure(shared, index, "unexpected failure");
    }
    if (ended) shared.ended.fetch_add(1, std::memory_order_relaxed);
    wake(shared.wake_fd);
  }
  finished.store(true);
  wake(shared.wake_fd);
}

void drain(int fd) {
  char bytes[256];
  while (::read(fd, bytes, sizeof bytes) > 0) {
  }
}

}  // namespace

bool JobContext::stop_requested() const { return cmn::stop_requested(); }

void JobContext::throw_if_stopped() const {
  if (cmn::stop_requested()) throw Stopped();
}

int BatchResult::exit_status() const {
  if (stopped()) return cmn::exit_status_after_signal(stop_signal);
  return failures.empty() ? cmn::kExitSuccess : kExitFailure;
}

unsigned default_workers() { return std::max(1u, std::thread::hardware_concurrency()); }

BatchResult run_batch(const std::vector<std::string>& inputs, const Job& job, const BatchOptions& options) {
  BatchResult result;
  result.total = inputs.size();
  const std::size_t wanted = options.workers == 0 ? default_workers() : options.workers;
  const auto workers = static_cast<unsigned>(std::min<std::size_t>(wanted, std::max<std::size_t>(inputs.size(), 1)));

  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_NONBLOCK | O_CLOEXEC) != 0) {
    throw Failure(std::string("cannot start the workers: ") + std::strerror(errno));
  }
  // An arena of its own for each worker: with one for all (main's choice for
  // a single file) the workers of an allocating job queue for it, and most
  // of a run goes on waiting for that lock.
  ::mallopt(M_ARENA_MAX, static_cast<int>(workers) + 1);
  // And what a job freed stays there for the next: a worker's arena given
  // back to the kernel after each file is faulted in again for the next one.
  ::mallopt(M_TRIM_THRESHOLD, kKeptPerWorker);
  ::mallopt(M_MMAP_THRESHOLD, kKeptPerWorker / 2);
  const cmn::UniqueFd wake_read(pipe_fds[0]);
  const cmn::UniqueFd wake_write(pipe_fds[1]);
  Shared shared(inputs, job, wake_write.get());

  // Started before the stop signals are held here, so that the workers take
  // them as they come: a signal passed on ends a read, write or open that
  // waits.
  const auto finished = std::make_unique<std::atomic<bool>[]>(workers);
  std::vector<std::thread> threads;
  threads.reserve(workers);
  try {
    for (unsigned w = 0; w < workers; ++w) {
      threads.emplace_back(run_jobs, std::ref(shared), w, std::ref(finished[w]));
    }
  } catch (const std::system_error& e) {
    // Fewer workers than asked do the same work; none at all cannot.
    if (threads.empty()) throw Failure(std::string("cannot start the workers: ") + e.what());
  }
  result.workers = static_cast<unsigned>(threads.size());

  {
    const cmn::StopSignalsHeld held;
    ProgressLine progress(options.progress_fd, inputs.size());
    progress.update(0);
    for (;;) {
      const auto running = std::count_if(finished.get(), finished.get() + threads.size(),
                                         [](const std::atomic<bool>& f) { return !f.load(); });
      if (running == 0) break;
      if (cmn::stop_requested()) {
        for (std::size_t w = 0; w < threads.size(); ++w) {
          if (!finished[w].load()) ::pthread_kill(threads[w].native_handle(), cmn::stop_signal());
        }
      }
      pollfd poll_fd{wake_read.get(), POLLIN, 0};
      const timespec look_round{0, kLookRoundNanoseconds};
      ::ppoll(&poll_fd, 1, &look_round, &held.wait_mask());
      drain(wake_read.get());
      progress.update(shared.ended.load(std::memory_order_relaxed));
    }
    progress.finish();
  }
  for (std::thread& thread : threads) thread.join();

  std::sort(shared.failures.begin(), shared.failures.end(),
            [](const IndexedFailure& a, const IndexedFailure& b) { return a.index < b.index; });
  result.failures.reserve(shared.failures.size());
  for (IndexedFailure& f : shared.failures) result.failures.push_back(std::move(f.failure));
  result.succeeded = shared.succeeded.load();
  result.stop_signal = cmn::stop_signal();
  return result;
}

void write_batch_report(std::ostream& err, const BatchResult& result, std::string_view program) {
  for (const FileFailure& f : result.failures) {
    err << program << ": ";
    const bool named = f.message.size() > f.input.size() && f.message.compare(0, f.input.size(), f.input) == 0 &&
                       f.message[f.input.size()] == ':';
    if (!named) err << f.input << ": ";
    err << f.message << '\n';
  }
  if (result.stopped()) {
    err << program << ": stopped with " << result.succeeded << " of " << result.total << " files done";
    if (!result.failures.empty()) err << ", " << result.failures.size() << " failed";
    err << '\n';
  } else if (!result.failures.empty()) {
    err << program << ": " << result.failures.size() << " of " << result.total << " files failed\n";
  }
}

}  // namespace cmndata
