#include "common/ordered_pipeline.h"

#include <exception>

#include "common/stop_signals.h"

#ifndef CMN_NO_THREADS
#include <atomic>
#include <climits>
#include <cstdint>
#include <memory>
#include <system_error>
#include <thread>
#ifdef __linux__
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif
#endif

namespace cmn {
namespace {

// One chunk at a time in slot 0, on the calling thread: no thread to start,
// nothing to hand over.
void run_alone(OrderedRun::Stages& stages, unsigned worker) {
  for (;;) {
    throw_if_stop_requested();
    const Filled how = stages.fill(0);
    if (how == Filled::kEmpty) return;
    stages.work(0, worker);
    stages.take(0);
    if (how == Filled::kLast) return;
  }
}

#ifndef CMN_NO_THREADS

// Each hand-over is a 32-bit word a thread waits on. It holds the chunk it
// is about (its number + 1, which stays apart from the values before it for
// far longer than a ring holds chunks), or kEnded.
constexpr std::uint32_t kEnded = 0x80000000u;

std::uint32_t tag(std::size_t chunk) { return static_cast<std::uint32_t>((chunk + 1) & (kEnded - 1)); }

// A wait spins a little first (a hand-over is often a few microseconds
// away), then sleeps; a wake-up is a system call only when a thread sleeps.
// The library's own atomic wait yields the processor a dozen times before
// it sleeps, thousands of system calls in a run.
constexpr int kSpins = 200;

struct Word {
  std::atomic<std::uint32_t> value{0};
  std::atomic<std::uint32_t> sleepers{0};
};

void sleep_while(Word& word, std::uint32_t seen) {
#ifdef __linux__
  ::syscall(SYS_futex, &word.value, FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
#else
  word.value.wait(seen);
#endif
}

void wake_all(Word& word) {
#ifdef __linux__
  ::syscall(SYS_futex, &word.value, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
#else
  word.value.notify_all();
#endif
}

void relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Waits until `word` names `chunk`; false when the run ended instead.
bool wait_for(Word& word, std::size_t chunk) {
  const std::uint32_t wanted = tag(chunk);
  for (int spin = 0;; ++spin) {
    const std::uint32_t seen = word.value.load(std::memory_order_acquire);
    if (seen == wanted) return true;
    if (seen == kEnded) return false;
    if (spin < kSpins) {
      relax();
      continue;
    }
    // Counted before the value is looked at again, and the value stored
    // before the count is: either the waker sees a sleeper, or the sleeper
    // sees the new value (the system compares it once more as it sleeps).
    word.sleepers.fetch_add(1, std::memory_order_seq_cst);
    if (word.value.load(std::memory_order_seq_cst) == seen) sleep_while(word, seen);
    word.sleepers.fetch_sub(1, std::memory_order_relaxed);
  }
}

void wake_sleepers(Word& word) {
  if (word.sleepers.load(std::memory_order_seq_cst) != 0) wake_all(word);
}

void publish(Word& word, std::size_t chunk) {
  word.value.store(tag(chunk), std::memory_order_seq_cst);
  wake_sleepers(word);
}

void end(Word& word) {
  word.value.store(kEnded, std::memory_order_seq_cst);
  wake_sleepers(word);
}

// Apart in memory: each is written by one thread and read by another.
struct alignas(64) Slot {
  Word filled;  // the chunk filled in, for its worker
  Word worked;  // the chunk worked, for the one that takes it
  Word taken;   // the chunk taken, for the calling thread to fill again
  std::exception_ptr error;
};

class Ring {
 public:
  Ring(std::size_t slots, OrderedRun::Stages& stages, TakeOn take_on)
      : slots_(std::make_unique<Slot[]>(slots)), count_(slots), stages_(stages), take_on_(take_on) {}

  std::size_t size() const { return count_; }
  Slot& operator[](std::size_t chunk) { return slots_[chunk % count_]; }
  std::size_t slot_of(std::size_t chunk) const { return chunk % count_; }

  void work_chunks(unsigned worker) {
    // The calling thread does every wait on another process: a stop signal
    // must reach it, not a worker.
    const StopSignalsHeld held;
    for (;;) {
      const std::size_t chunk = next_.fetch_add(1, std::memory_order_relaxed);
      Slot& slot = (*this)[chunk];
      if (!wait_for(slot.filled, chunk)) return;
      try {
        stages_.work(slot_of(chunk), worker);
      } catch (...) {
        slot.error = std::current_exception();
      }
      publish(slot.worked, chunk);
      if (take_on_ == TakeOn::kWorkers) take_what_is_due();
    }
  }

  // Sends every worker home: those waiting for a chunk that will not come.
  void end_all() {
    for (std::size_t s = 0; s < count_; ++s) end(slots_[s].filled);
  }

  std::exception_ptr failure() const { return failure_; }

 private:
  // Takes, in order, every chunk worked whose turn has come, on whichever
  // worker finds no other taking: no worker waits for the one before it.
  void take_what_is_due() {
    for (;;) {
      if (taking_.exchange(true, std::memory_order_seq_cst)) return;
      std::size_t chunk = next_taken_.load(std::memory_order_relaxed);
      for (;;) {
        Slot& slot = (*this)[chunk];
        if (failure_ || slot.worked.value.load(std::memory_order_acquire) != tag(chunk)) break;
        if (!slot.error) {
          try {
            stages_.take(slot_of(chunk));
          } catch (...) {
            slot.error = std::current_exception();
          }
        }
        if (slot.error) {
          // The first failure in fill order: no later chunk is taken, and
          // the calling thread, wherever it waits, is told.
          failure_ = slot.error;
          failed_.store(true, std::memory_order_seq_cst);
          for (std::size_t s = 0; s < count_; ++s) end(slots_[s].taken);
          break;
        }
        publish(slot.taken, chunk);
        ++chunk;
        next_taken_.store(chunk, std::memory_order_relaxed);
      }
      taking_.store(false, std::memory_order_seq_cst);
      // A chunk worked after the last look, by a worker that found this one
      // taking, is taken now: its worker has left it. Another worker may be
      // taking by now, so what was taken is read as it stands, not as this
      // one left it.
      if (failed_.load(std::memory_order_seq_cst)) return;
      chunk = next_taken_.load(std::memory_order_seq_cst);
      if ((*this)[chunk].worked.value.load(std::memory_order_seq_cst) != tag(chunk)) return;
    }
  }

  std::unique_ptr<Slot[]> slots_;
  const std::size_t count_;
  OrderedRun::Stages& stages_;
  const TakeOn take_on_;
  std::atomic<std::size_t> next_{0};        // the next chunk a worker claims
  std::atomic<bool> taking_{false};         // a worker takes chunks now
  std::atomic<std::size_t> next_taken_{0};  // moved on only by the one taking
  std::exception_ptr failure_;              // set by the one taking; read once the workers are joined
  std::atomic<bool> failed_{false};         // failure_ is set, for a look from outside the taking
};

class Workers {
 public:
  Workers(Ring& ring, unsigned most) : ring_(ring), most_(most) { pool_.reserve(most); }
  ~Workers() {
    ring_.end_all();
    for (std::thread& t : pool_) t.join();
  }
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  // A worker is started for each chunk until there are enough: a small
  // table is worked on by one. Where the system gives no more, fewer do.
  void start_another() {
    if (pool_.size() >= most_) return;
    try {
      const auto number = static_cast<unsigned>(pool_.size());
      pool_.emplace_back([this, number] { ring_.work_chunks(number); });
    } catch (const std::system_error&) {
      most_ = static_cast<unsigned>(pool_.size());
    }
  }
  bool none() const { return pool_.empty(); }

 private:
  Ring& ring_;
  unsigned most_;
  std::vector<std::thread> pool_;
};

// Fills the ring until the chunks are all taken, or a failure ended the run.
void feed(Ring& ring, Workers& pool, unsigned workers, TakeOn take_on, OrderedRun::Stages& stages) {
  std::size_t filled = 0, taken = 0;
  const auto take_next = [&] {
    Slot& slot = ring[taken];
    wait_for(slot.worked, taken);
    if (slot.error) std::rethrow_exception(slot.error);
    stages.take(ring.slot_of(taken));
    ++taken;
  };
  for (bool more = true; more;) {
    if (take_on == TakeOn::kCallingThread) {
      while (filled - taken >= ring.size()) take_next();
    } else if (filled >= ring.size() && !wait_for(ring[filled].taken, filled - ring.size())) {
      return;
    }
    throw_if_stop_requested();
    const Filled how = stages.fill(ring.slot_of(filled));
    if (how == Filled::kEmpty) break;
    more = how == Filled::kMore;
    Slot& slot = ring[filled];
    slot.error = nullptr;
    pool.start_another();
    if (pool.none()) {
      // Not one thread: this one does all the work, the first chunk being in
      // slot 0 already.
      stages.work(0, workers);
      stages.take(0);
      if (more) run_alone(stages, workers);
      return;
    }
    publish(slot.filled, filled);
    ++filled;
  }
  if (take_on == TakeOn::kCallingThread) {
    while (taken < filled) take_next();
  } else if (filled > 0) {
    wait_for(ring[filled - 1].taken, filled - 1);
  }
}

void run_threaded(std::size_t slots, unsigned workers, TakeOn take_on, OrderedRun::Stages& stages) {
  Ring ring(slots, stages, take_on);
  {
    Workers pool(ring, workers);
    feed(ring, pool, workers, take_on, stages);
  }
  // Looked at once the workers are joined.
  if (const std::exception_ptr failure = ring.failure()) std::rethrow_exception(failure);
}

#endif

}  // namespace

void OrderedRun::run(std::size_t slots, unsigned workers, TakeOn take_on, Stages& stages) {
#ifndef CMN_NO_THREADS
  if (workers > 1 && slots > 1) {
    run_threaded(slots, workers, take_on, stages);
    return;
  }
#endif
  (void)slots;
  (void)take_on;
  run_alone(stages, workers > 1 ? workers : 0);
}

}  // namespace cmn
