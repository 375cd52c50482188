#include "common/worker_pool.h"

#include <algorithm>
#include <exception>
#include <map>
#include <new>
#include <optional>

#include "common/stop_signals.h"

#ifndef CMN_NO_THREADS
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "common/unique_fd.h"
#endif

namespace cmn {
namespace {

std::string message_of(const std::exception& e) {
  if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) return "not enough memory";
  return e.what();
}

}  // namespace

unsigned worker_count(unsigned wanted, std::size_t most_useful) {
  const std::size_t n = std::min<std::size_t>(wanted == 0 ? core_count() : wanted, most_useful);
  return static_cast<unsigned>(std::max<std::size_t>(n, 1));
}

#ifdef CMN_NO_THREADS

unsigned core_count() { return 1; }

// One thread: each job in turn, its result handed over at once.
PoolResult run_pool(std::size_t jobs, const PoolJob& job, const PoolOptions& options) {
  PoolResult result;
  result.total = jobs;
  result.workers = 1;
  for (std::size_t i = 0; i < jobs && !stop_requested(); ++i) {
    std::optional<JobOutput> done;
    try {
      done = job(i, 0);
      ++result.succeeded;
    } catch (const StopRequested&) {
    } catch (const FailureWithNotes& e) {
      if (!stop_requested()) {
        result.failures.push_back({i, e.what()});
        done = JobOutput{{}, e.notes()};
      }
    } catch (const std::exception& e) {
      if (!stop_requested()) result.failures.push_back({i, message_of(e)});
    }
    if (done && options.deliver) options.deliver(i, std::move(*done));
    if (options.progress) options.progress(result.succeeded + result.failures.size());
  }
  result.stop_signal = stop_signal();
  return result;
}

#else

// The cores this process may run on: under taskset or a container's CPU set,
// fewer than the machine has, and threads beyond them only take turns.
unsigned core_count() {
  // The call fills the whole set.
  cpu_set_t allowed;
  if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) return std::max(1, CPU_COUNT(&allowed));
  return std::max(1u, std::thread::hardware_concurrency());
}

namespace {

// How often the waiting thread looks round without being woken: it updates
// the progress, and after a stop it passes the signal on again to the
// workers still busy, so that one which entered a blocking call just after
// the last one is woken too.
constexpr long kLookRoundNanoseconds = 100'000'000;
constexpr std::chrono::milliseconds kLookRound{100};

// A result waiting for its turn, in the ring of those held.
struct Held {
  std::atomic<bool> ready{false};
  std::optional<JobOutput> result;  // nothing for a failed or stopped job
};

struct Shared {
  Shared(const PoolJob& job_, std::size_t jobs_, std::size_t most_held_, int wake_fd_)
      : job(job_), jobs(jobs_), most_held(most_held_), wake_fd(wake_fd_), held(std::make_unique<Held[]>(most_held_)) {}

  const PoolJob& job;
  const std::size_t jobs;
  const std::size_t most_held;
  const int wake_fd;
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> succeeded{0};
  std::atomic<std::size_t> ended{0};   // succeeded or failed, not stopped
  std::atomic<bool> abandoned{false};  // the delivery failed: no new job
  std::mutex mutex;
  std::condition_variable delivered;
  std::vector<JobFailure> failures;
  // With delivery: the results ready, each in its slot of the ring while it
  // is within most_held of the next to deliver, so that handing one over
  // takes no lock; after a stop, one beyond them waits under the lock.
  const std::unique_ptr<Held[]> held;
  std::map<std::size_t, std::optional<JobOutput> > beyond;
  std::atomic<bool> any_beyond{false};
  std::atomic<std::size_t> next_delivered{0};
  std::atomic<int> waiting{0};            // workers waiting for a slot
  std::atomic<bool> wake_pending{false};  // the calling thread is woken and has not looked yet
};

void wake(int fd) {
  const char byte = 0;
  // A full pipe already holds a wake-up; the pipe never makes a writer wait.
  while (::write(fd, &byte, 1) < 0 && errno == EINTR) {
  }
}

void drain(int fd) {
  char bytes[256];
  while (::read(fd, bytes, sizeof bytes) > 0) {
  }
}

// Hands a result over for delivery, waiting while too many are held before
// it; a stop request ends the wait and the result is dropped.
void hand_over(Shared& shared, std::size_t index, std::optional<JobOutput> result) {
  const auto fits = [&] { return index < shared.next_delivered.load(std::memory_order_seq_cst) + shared.most_held; };
  if (!fits()) {
    std::unique_lock lock(shared.mutex);
    // Counted before the slot is looked at again: either the calling thread
    // sees a worker waiting, or the worker sees the slot free.
    shared.waiting.fetch_add(1, std::memory_order_seq_cst);
    while (!fits() && !stop_requested() && !shared.abandoned.load()) {
      // The results before it wait for the calling thread.
      wake(shared.wake_fd);
      shared.delivered.wait_for(lock, kLookRound);
    }
    shared.waiting.fetch_sub(1, std::memory_order_relaxed);
    if (!fits()) {
      shared.beyond.emplace(index, std::move(result));
      shared.any_beyond.store(true, std::memory_order_seq_cst);
      return;
    }
  }
  Held& slot = shared.held[index % shared.most_held];
  slot.result = std::move(result);
  slot.ready.store(true, std::memory_order_release);
}

// One job; what it returns (a failure's notes alone), or nothing when it
// failed without notes or was stopped.
std::optional<JobOutput> run_one(Shared& shared, std::size_t index, unsigned worker) {
  try {
    JobOutput result = shared.job(index, worker);
    shared.succeeded.fetch_add(1, std::memory_order_relaxed);
    shared.ended.fetch_add(1, std::memory_order_relaxed);
    return result;
  } catch (const StopRequested&) {
    return std::nullopt;
  } catch (const FailureWithNotes& e) {
    if (stop_requested()) return std::nullopt;
    {
      const std::lock_guard lock(shared.mutex);
      shared.failures.push_back({index, e.what()});
    }
    shared.ended.fetch_add(1, std::memory_order_relaxed);
    return JobOutput{{}, e.notes()};
  } catch (const std::exception& e) {
    if (stop_requested()) return std::nullopt;
    const std::lock_guard lock(shared.mutex);
    shared.failures.push_back({index, message_of(e)});
  } catch (...) {
    if (stop_requested()) return std::nullopt;
    const std::lock_guard lock(shared.mutex);
    shared.failures.push_back({index, "unexpected failure"});
  }
  shared.ended.fetch_add(1, std::memory_order_relaxed);
  return std::nullopt;
}

void work(Shared& shared, unsigned worker, bool delivering, std::atomic<bool>& finished) {
  while (!stop_requested() && !shared.abandoned.load()) {
    const std::size_t index = shared.next.fetch_add(1, std::memory_order_relaxed);
    if (index >= shared.jobs) break;
    std::optional<JobOutput> result = run_one(shared, index, worker);
    // The calling thread is woken for something to show; the count of jobs
    // ended it looks at a few times a second all the same. Woken for every
    // job, it cost an archive two system calls a file.
    const bool to_show = result && (!result->text.empty() || !result->notes.empty());
    if (delivering) hand_over(shared, index, std::move(result));
    // Woken too once half the slots hold results, before a worker would
    // wait for one; once until it has looked.
    const bool filling =
        delivering && index + 1 >= shared.next_delivered.load(std::memory_order_relaxed) + shared.most_held / 2;
    if ((to_show || filling) && !shared.wake_pending.exchange(true)) wake(shared.wake_fd);
  }
  finished.store(true);
  wake(shared.wake_fd);
}

// The results whose turn has come, taken out under the lock.
// The results whose turn has come, taken out of their slots (or, after a
// stop, from those beyond them). Only the calling thread moves
// next_delivered on.
std::vector<std::pair<std::size_t, JobOutput> > take_in_order(Shared& shared) {
  std::vector<std::pair<std::size_t, JobOutput> > due;
  std::size_t next = shared.next_delivered.load(std::memory_order_relaxed);
  const std::size_t first = next;
  for (;;) {
    std::optional<JobOutput> result;
    Held& slot = shared.held[next % shared.most_held];
    if (slot.ready.load(std::memory_order_acquire)) {
      result = std::move(slot.result);
      slot.result.reset();
      slot.ready.store(false, std::memory_order_relaxed);
    } else if (shared.any_beyond.load(std::memory_order_seq_cst)) {
      const std::lock_guard lock(shared.mutex);
      const auto at = shared.beyond.find(next);
      if (at == shared.beyond.end()) break;
      result = std::move(at->second);
      shared.beyond.erase(at);
    } else {
      break;
    }
    if (result) due.emplace_back(next, std::move(*result));
    ++next;
    // A slot freed is one a worker may fill at once.
    shared.next_delivered.store(next, std::memory_order_seq_cst);
  }
  if (next != first && shared.waiting.load(std::memory_order_seq_cst) > 0) {
    const std::lock_guard lock(shared.mutex);
    shared.delivered.notify_all();
  }
  return due;
}

}  // namespace

// Results waiting for their turn, per worker: enough that one job held up
// (a file system's wait) keeps the others busy for a while.
constexpr std::size_t kHeldPerWorker = 16;

PoolResult run_pool(std::size_t jobs, const PoolJob& job, const PoolOptions& options) {
  PoolResult result;
  result.total = jobs;
  const unsigned wanted = worker_count(options.workers, std::max<std::size_t>(jobs, 1));
  const bool delivering = static_cast<bool>(options.deliver);

  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_NONBLOCK | O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category());
  const UniqueFd wake_read(pipe_fds[0]);
  const UniqueFd wake_write(pipe_fds[1]);
  Shared shared(job, jobs, kHeldPerWorker * wanted, wake_write.get());

  // Started before the stop signals are held here, so that the workers take
  // them as they come: a signal passed on ends a read, write or open that
  // waits.
  const auto finished = std::make_unique<std::atomic<bool>[]>(wanted);
  std::vector<std::thread> threads;
  threads.reserve(wanted);
  // One worker is the calling thread itself: stop signals reach its waits
  // directly, and there is no thread to start.
  for (unsigned w = 0; w < wanted && wanted > 1; ++w) {
    try {
      threads.emplace_back(work, std::ref(shared), w, delivering, std::ref(finished[w]));
    } catch (const std::system_error&) {
      // Fewer workers than asked do the same work; with none the calling
      // thread does it below.
      break;
    }
  }
  result.workers = std::max<unsigned>(1, static_cast<unsigned>(threads.size()));

  std::exception_ptr delivery_failure;
  const auto deliver_due = [&] {
    if (!delivering || delivery_failure) return;
    try {
      for (auto& [index, text] : take_in_order(shared)) options.deliver(index, std::move(text));
    } catch (...) {
      delivery_failure = std::current_exception();
      shared.abandoned.store(true);
      shared.delivered.notify_all();
    }
  };
  const auto report_progress = [&] {
    if (options.progress && !delivery_failure) options.progress(shared.ended.load(std::memory_order_relaxed));
  };

  if (threads.empty()) {
    // One worker, or not one thread could be started: the jobs run here, one
    // at a time, each result handed over at once.
    while (!stop_requested() && !shared.abandoned.load()) {
      const std::size_t index = shared.next.fetch_add(1, std::memory_order_relaxed);
      if (index >= jobs) break;
      std::optional<JobOutput> result = run_one(shared, index, 0);
      if (delivering) hand_over(shared, index, std::move(result));
      deliver_due();
      report_progress();
    }
  } else {
    const StopSignalsHeld held;
    // The line a person watches starts at nothing done, whatever has ended
    // since the workers started.
    if (options.progress) options.progress(0);
    for (;;) {
      const auto running = std::count_if(finished.get(), finished.get() + threads.size(),
                                         [](const std::atomic<bool>& f) { return !f.load(); });
      if (running == 0) break;
      if (stop_requested()) {
        for (std::size_t w = 0; w < threads.size(); ++w) {
          if (!finished[w].load()) ::pthread_kill(threads[w].native_handle(), stop_signal());
        }
      }
      pollfd poll_fds[2] = {{wake_read.get(), POLLIN, 0}, {stop_wake_fd(), POLLIN, 0}};
      const timespec look_round{0, kLookRoundNanoseconds};
      // Once stopped, the stop's wake-up stays readable: only the look round paces the passing on.
      ::ppoll(poll_fds, !stop_requested() && poll_fds[1].fd >= 0 ? 2 : 1, &look_round, &held.wait_mask());
      shared.wake_pending.store(false);
      drain(wake_read.get());
      deliver_due();
      report_progress();
    }
    for (std::thread& thread : threads) thread.join();
    deliver_due();
    // The loop may have seen the last job end only after its last report.
    report_progress();
  }
  if (delivery_failure) std::rethrow_exception(delivery_failure);

  std::sort(shared.failures.begin(), shared.failures.end(),
            [](const JobFailure& a, const JobFailure& b) { return a.index < b.index; });
  result.failures = std::move(shared.failures);
  result.succeeded = shared.succeeded.load();
  result.stop_signal = stop_signal();
  return result;
}

#endif

}  // namespace cmn
