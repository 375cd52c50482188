// The ordered pipeline: every chunk taken, in the order filled, whatever
// order the workers finish in; a failure at chunk k after exactly the chunks
// before it; a stop before the next chunk is filled.
#include "common/ordered_pipeline.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "common/stop_signals.h"

namespace {

// In the order test the fill sets the number, the work derives the value from it, and the take
// checks that the two still agree.
struct Chunk {
  int number = 0;
  long value = 0;
};

struct Shape {
  std::size_t slots;
  unsigned workers;
  int chunks;
  cmn::TakeOn take_on = cmn::TakeOn::kCallingThread;
};

constexpr cmn::TakeOn kBothWays[] = {cmn::TakeOn::kCallingThread, cmn::TakeOn::kWorkers};

// Chunk 0's work waits until a later chunk has been worked, so the workers
// finish out of order whenever there are two of them.
TEST(OrderedPipeline, TakesEveryChunkInTheOrderFilled) {
  // The edges are a single worker, a single slot shared by four workers, and one chunk for eight
  // slots. All but the single-slot shape run again with the chunks taken on the workers.
  const Shape shapes[] = {{2, 2, 50},
                          {4, 3, 500},
                          {16, 8, 2000},
                          {3, 1, 40},
                          {1, 4, 30},
                          {8, 8, 1},
                          {2, 2, 50, cmn::TakeOn::kWorkers},
                          {4, 3, 500, cmn::TakeOn::kWorkers},
                          {16, 8, 2000, cmn::TakeOn::kWorkers},
                          {3, 1, 40, cmn::TakeOn::kWorkers},
                          {8, 8, 1, cmn::TakeOn::kWorkers}};
  for (const Shape& shape : shapes) {
    int filled = 0;
    std::vector<int> taken;
    std::mutex mutex;
    std::condition_variable later_done;
    bool a_later_one_done = false;
    cmn::run_ordered<Chunk>(
        shape.slots, shape.workers,
        [&](Chunk& c) {
          // The number is the count before this fill. With one chunk, it gets number 0, filled
          // becomes 1 and the same call returns kLast, so the last chunk still carries work.
          c.number = filled++;
          return filled == shape.chunks ? cmn::Filled::kLast : cmn::Filled::kMore;
        },
        [] { return 0; },
        [&](Chunk& c, int&) {
          // Waiting is possible only if another worker, slot and chunk exist. With {1, 4, 30}
          // chunk 0 holds the only slot, and with {8, 8, 1} no later chunk comes, so the wait
          // would never end.
          if (c.number == 0 && shape.workers > 1 && shape.slots > 1 && shape.chunks > 1) {
            std::unique_lock lock(mutex);
            later_done.wait(lock, [&] { return a_later_one_done; });
          } else if (c.number > 0) {
            const std::lock_guard lock(mutex);
            // Set under the mutex, so the change cannot fall between the waiter's check and its
            // sleep and be missed.
            a_later_one_done = true;
            later_done.notify_all();
          }
          c.value = static_cast<long>(c.number) * c.number;
        },
        [&](Chunk& c) {
          EXPECT_EQ(c.value, static_cast<long>(c.number) * c.number);
          taken.push_back(c.number);
        },
        shape.take_on);
    std::vector<int> expected(static_cast<std::size_t>(shape.chunks));
    for (int i = 0; i < shape.chunks; ++i) expected[static_cast<std::size_t>(i)] = i;
    EXPECT_EQ(taken, expected) << shape.slots << " slots, " << shape.workers << " workers, taken on the "
                               << (shape.take_on == cmn::TakeOn::kWorkers ? "workers" : "calling thread");
  }
}

TEST(OrderedPipeline, AFailureComesAfterExactlyTheChunksBeforeIt) {
  for (const cmn::TakeOn take_on : kBothWays) {
    for (const bool in_take : {false, true}) {
      for (const unsigned workers : {1u, 4u}) {
        // Chunk 0 fails with nothing before it, 3 within the first eight slots, and 77 only after
        // slots have been reused.
        for (const int failing : {0, 3, 77}) {
          int filled = 0;
          int taken = 0;
          try {
            cmn::run_ordered<Chunk>(
                8, workers,
                [&](Chunk& c) {
                  c.number = filled++;
                  // The fill never reports a last chunk, so only the failure can end this run.
                  return cmn::Filled::kMore;
                },
                [] { return 0; },
                [&](Chunk& c, int&) {
                  if (!in_take && c.number == failing) throw std::runtime_error("chunk " + std::to_string(c.number));
                },
                [&](Chunk& c) {
                  if (in_take && c.number == failing) throw std::runtime_error("chunk " + std::to_string(c.number));
                  EXPECT_EQ(c.number, taken);
                  // A plain int, also when workers do the taking: the count relies on takes that
                  // do not overlap.
                  ++taken;
                },
                take_on);
            ADD_FAILURE() << "no failure";
          } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "chunk " + std::to_string(failing));
          }
          // Chunks count from 0, so a failure at 3 leaves exactly 0, 1 and 2 taken.
          EXPECT_EQ(taken, failing) << workers << " workers, failing in " << (in_take ? "take" : "work");
        }
      }
    }
  }
}

TEST(OrderedPipeline, AStopEndsTheRunBeforeTheNextFill) {
  struct sigaction saved {};
  // A null new action only reads the present one, which is put back at the end.
  sigaction(SIGINT, nullptr, &saved);
  cmn::install_stop_handlers();
  for (const cmn::TakeOn take_on : kBothWays) {
    for (const unsigned workers : {1u, 4u}) {
      cmn::clear_stop_request();
      int filled = 0;
      int taken = 0;
      EXPECT_THROW(cmn::run_ordered<Chunk>(
                       4, workers,
                       [&](Chunk& c) {
                         c.number = filled++;
                         // The handler has run before raise() returns, so the request stands while
                         // the tenth fill is still under way. That fill completes, and an eleventh
                         // would make the count 11.
                         if (filled == 10) ::raise(SIGINT);
                         return cmn::Filled::kMore;
                       },
                       [] { return 0; }, [](Chunk&, int&) {}, [&](Chunk&) { ++taken; }, take_on),
                   cmn::StopRequested);
      EXPECT_EQ(filled, 10) << workers << " workers";
      // Only an upper bound, since chunks already filled may be dropped when the stop unwinds the
      // run.
      EXPECT_LE(taken, 10);
    }
  }
  cmn::clear_stop_request();
  sigaction(SIGINT, &saved, nullptr);
}

}  // namespace
