#pragma once
// Chunks of work filled in order by the calling thread, worked on by up to
// `workers` threads at once, and taken in the order they were filled: how a
// file is read and written one row after the other while the costly part of
// each row is done on several cores. Memory stays `slots` chunks, whatever
// the rows.
//
//   fill(Chunk&)            on the calling thread: puts the next rows in the
//                           chunk; returns how full it is (kEmpty ends the run)
//   make_state()            once per thread that works: what it keeps from
//                           chunk to chunk (buffers, a reader)
//   work(Chunk&, State&)    on a worker: the costly part
//   take(Chunk&)            in fill order, one chunk at a time: on the
//                           calling thread, or with TakeOn::kWorkers on the
//                           worker that worked the chunk, as soon as every
//                           chunk before it is taken
//
// TakeOn::kWorkers frees the calling thread to fill while the chunks are
// taken; it suits a take that never waits on another process (a write to a
// regular file), since stop signals reach only the calling thread.
//
// An exception thrown by `work` or `take` is rethrown by run_ordered once
// the workers have ended, in its chunk's turn: what was taken before it is
// all the chunks before the failure. A stop request (common/stop_signals.h)
// ends the run with StopRequested before the next chunk is filled. On every
// way out the workers are joined before run_ordered returns or throws. When
// the system gives no thread at all (a memory limit), or in a build without
// threads, the calling thread does the work itself, chunk after chunk.

#include <cstddef>
#include <optional>
#include <vector>

namespace cmn {

enum class Filled { kEmpty, kMore, kLast };
enum class TakeOn { kCallingThread, kWorkers };

// The run itself, apart from the chunks' type: chunks are named by their
// slot, workers by a number below `workers` (the calling thread, when it
// works, by `workers`).
class OrderedRun {
 public:
  class Stages {
   public:
    virtual Filled fill(std::size_t slot) = 0;
    virtual void work(std::size_t slot, unsigned worker) = 0;
    virtual void take(std::size_t slot) = 0;

   protected:
    ~Stages() = default;
  };

  static void run(std::size_t slots, unsigned workers, TakeOn take_on, Stages& stages);
};

template <typename Chunk, typename Fill, typename MakeState, typename Work, typename Take>
void run_ordered(std::size_t slots, unsigned workers, Fill&& fill, MakeState&& make_state, Work&& work, Take&& take,
                 TakeOn take_on = TakeOn::kCallingThread) {
  using State = decltype(make_state());
  struct Typed final : OrderedRun::Stages {
    Typed(std::size_t slots_, unsigned workers_, Fill& fill_, MakeState& make_state_, Work& work_, Take& take_)
        : chunks(slots_), states(workers_ + 1), fill_(fill_), make_state_(make_state_), work_(work_), take_(take_) {}
    Filled fill(std::size_t slot) override { return fill_(chunks[slot]); }
    void work(std::size_t slot, unsigned worker) override {
      // Made on the thread that uses it, at its first chunk: a small table
      // pays for the threads it keeps busy only.
      std::optional<State>& state = states[worker];
      if (!state) state.emplace(make_state_());
      work_(chunks[slot], *state);
    }
    void take(std::size_t slot) override { take_(chunks[slot]); }

    std::vector<Chunk> chunks;
    std::vector<std::optional<State>> states;
    Fill& fill_;
    MakeState& make_state_;
    Work& work_;
    Take& take_;
  };
  // One chunk does when no worker is asked for.
  if (slots == 0 || workers <= 1) slots = 1;
  Typed typed(slots, workers, fill, make_state, work, take);
  OrderedRun::run(slots, workers, take_on, typed);
}

}  // namespace cmn
