#pragma once
// Chunks of rows filled in order by the calling thread, worked on by up to
// `workers` threads at once, and taken back by the calling thread in the
// order they were filled: how export makes its text and import reads its
// CSV on several cores while the file is still read and written one row
// after the other. Memory stays `slots` chunks, whatever the rows.
//
//   fill(Chunk&)            on the calling thread: puts the next rows in the
//                           chunk; returns how full it is (kEmpty ends the run)
//   make_state()            once per worker thread: what the worker keeps
//                           from chunk to chunk (buffers, a reader)
//   work(Chunk&, State&)    on a worker: the costly part
//   take(Chunk&)            on the calling thread, in fill order
//
// An exception thrown by `work` is rethrown by run_ordered when its chunk's
// turn to be taken comes, so what is taken before it is all the rows before
// the failure. A stop request (common/stop_signals.h) ends the run with
// Stopped before the next chunk is filled. On every way out the workers are
// joined before run_ordered returns or throws.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "common/stop_signals.h"
#include "interchange/failure.h"

namespace cmndata {

enum class Filled { kEmpty, kMore, kLast };

template <typename Chunk, typename Fill, typename MakeState, typename Work, typename Take>
void run_ordered(std::size_t slots, unsigned workers, Fill&& fill, MakeState&& make_state, Work&& work,
                 Take&& take) {
  struct Slot {
    Chunk chunk;
    std::exception_ptr error;
    bool done = false;
  };
  std::vector<Slot> ring(slots);
  std::mutex mutex;
  std::condition_variable work_ready, work_done;
  std::deque<Slot*> queue;
  bool finishing = false;
  std::vector<std::thread> pool;

  // Ends the workers on every way out, a failed write or a stop included.
  struct Join {
    std::vector<std::thread>& pool;
    std::mutex& mutex;
    std::condition_variable& work_ready;
    bool& finishing;
    std::deque<Slot*>& queue;
    ~Join() {
      {
        const std::lock_guard<std::mutex> lock(mutex);
        finishing = true;
        queue.clear();
      }
      work_ready.notify_all();
      for (std::thread& t : pool) t.join();
    }
  } join{pool, mutex, work_ready, finishing, queue};

  const auto worker = [&] {
    auto state = make_state();
    for (;;) {
      Slot* slot = nullptr;
      {
        std::unique_lock<std::mutex> lock(mutex);
        work_ready.wait(lock, [&] { return finishing || !queue.empty(); });
        if (queue.empty()) return;
        slot = queue.front();
        queue.pop_front();
      }
      try {
        work(slot->chunk, state);
      } catch (...) {
        slot->error = std::current_exception();
      }
      {
        const std::lock_guard<std::mutex> lock(mutex);
        slot->done = true;
      }
      work_done.notify_all();
    }
  };

  std::size_t filled = 0, taken = 0;
  bool exhausted = false;
  for (;;) {
    if (!exhausted && filled - taken < ring.size()) {
      if (cmn::stop_requested()) throw Stopped();
      Slot& slot = ring[filled % ring.size()];
      const Filled how = fill(slot.chunk);
      exhausted = how != Filled::kMore;
      if (how == Filled::kEmpty) continue;
      slot.error = nullptr;
      {
        const std::lock_guard<std::mutex> lock(mutex);
        slot.done = false;
        queue.push_back(&slot);
      }
      // A worker is started for each chunk until there are enough: a small
      // table is worked on by one.
      if (pool.size() < workers) pool.emplace_back(worker);
      work_ready.notify_one();
      ++filled;
    } else if (taken < filled) {
      Slot& slot = ring[taken % ring.size()];
      {
        std::unique_lock<std::mutex> lock(mutex);
        work_done.wait(lock, [&] { return slot.done; });
      }
      if (slot.error) std::rethrow_exception(slot.error);
      take(slot.chunk);
      ++taken;
    } else {
      break;
    }
  }
}

}  // namespace cmndata
