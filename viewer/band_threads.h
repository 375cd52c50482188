#pragma once
// Work cut into bands, shared among threads.

#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>
#include <vector>
#ifndef CMN_NO_THREADS
#include <thread>
#endif

namespace cmnview {

// Runs `job(i)` for i in [0, count) on up to `threads` threads; the first
// exception thrown is thrown again here.
template <class Job>
void run_on_threads(int count, unsigned threads, const Job& job) {
#ifdef CMN_NO_THREADS
  threads = 1;
#endif
  threads = std::max(1u, std::min(threads, static_cast<unsigned>(count)));
  if (threads == 1) {
    for (int i = 0; i < count; ++i) job(i);
    return;
  }
#ifndef CMN_NO_THREADS
  std::atomic<int> next{0};
  std::atomic<bool> failed{false};
  std::exception_ptr failure;
  auto work = [&] {
    try {
      for (int i = next++; i < count && !failed; i = next++) job(i);
    } catch (...) {
      if (!failed.exchange(true)) failure = std::current_exception();
    }
  };
  std::vector<std::thread> helpers;
  helpers.reserve(threads - 1);
  try {
    for (unsigned t = 1; t < threads; ++t) helpers.emplace_back(work);
  } catch (const std::system_error&) {
    // Fewer threads than asked for do the same work.
  }
  work();
  for (std::thread& t : helpers) t.join();
  if (failure) std::rethrow_exception(failure);
#endif
}

}  // namespace cmnview
