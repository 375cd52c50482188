#pragma once
// Chunks of work filled in order by the calling thread, worked on by up to
// `workers` threads at once, and taken back by the calling thread in the
// order they were filled: how a file is read and written one row after the
// other while the costly part of each row is done on several cores. Memory
// stays `slots` chunks, whatever the rows.
//
//   fill(Chunk&)            on the calling thread: puts the next rows in the
//                           chunk; returns how full it is (kEmpty ends the run)
//   make_state()            once per thread that works: what it keeps from
//                           chunk to chunk (buffers, a reader)
//   work(Chunk&, State&)    on a worker: the costly part
//   take(Chunk&)            on the calling thread, in fill order
//
// An exception thrown by `work` is rethrown by run_ordered when its chunk's
// turn to be taken comes, so what was taken before it is all the rows before
// the failure. A stop request (common/stop_signals.h) ends the run with
// StopRequested before the next chunk is filled. On every way out the
// workers are joined before run_ordered returns or throws. When the system
// gives no thread at all (a memory limit), or in a build without threads,
// the calling thread does the work itself, chunk after chunk.

#include <cstddef>
#include <exception>
#include <optional>
#include <vector>

#include "common/stop_signals.h"

#ifndef CMN_NO_THREADS
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#endif

namespace cmn {

enum class Filled { kEmpty, kMore, kLast };

template <typename Chunk, typename Fill, typename MakeState, typename Work, typename Take>
void run_ordered(std::size_t slots, unsigned workers, Fill&& fill, MakeState&& make_state, Work&& work, Take&& take) {
#ifndef CMN_NO_THREADS
  if (workers > 1 && slots > 1) {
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
      // The calling thread does every wait on a file: a stop signal must
      // reach it, not a worker.
      const StopSignalsHeld held;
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
    // The calling thread's own state, for the chunks it works itself when
    // no thread could be started.
    std::optional<decltype(make_state())> own_state;

    std::size_t filled = 0, taken = 0;
    bool exhausted = false;
    for (;;) {
      if (!exhausted && filled - taken < ring.size()) {
        throw_if_stop_requested();
        Slot& slot = ring[filled % ring.size()];
        const Filled how = fill(slot.chunk);
        exhausted = how != Filled::kMore;
        if (how == Filled::kEmpty) continue;
        slot.error = nullptr;
        // A worker is started for each chunk until there are enough: a small
        // table is worked on by one.
        if (pool.size() < workers) {
          try {
            pool.emplace_back(worker);
          } catch (const std::system_error&) {
            workers = static_cast<unsigned>(pool.size());
          }
        }
        if (pool.empty()) {
          if (!own_state) own_state.emplace(make_state());
          try {
            work(slot.chunk, *own_state);
          } catch (...) {
            slot.error = std::current_exception();
          }
          slot.done = true;
        } else {
          {
            const std::lock_guard<std::mutex> lock(mutex);
            slot.done = false;
            queue.push_back(&slot);
          }
          work_ready.notify_one();
        }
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
    return;
  }
#endif
  (void)slots;
  (void)workers;
  // One chunk at a time on the calling thread: no thread to start, nothing to
  // hand over.
  Chunk chunk;
  auto state = make_state();
  for (;;) {
    throw_if_stop_requested();
    const Filled how = fill(chunk);
    if (how == Filled::kEmpty) return;
    work(chunk, state);
    take(chunk);
    if (how == Filled::kLast) return;
  }
}

}  // namespace cmn
