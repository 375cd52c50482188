// Compares the number text with the exact reference on every one of the 2^32
// float bit patterns, or on a range of them. Too long for every test run (some
// minutes on many cores), so it is a program of its own:
//
//   number_text_exhaustive [FIRST LAST [THREADS]]     patterns in hex, inclusive
//
// Exits 0 when no pattern differs.

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "plotter/number_text.h"
#include "plotter/test/number_text_reference.h"

namespace {

// What the reference leaves out: infinities and NaN.
std::string expected_text(std::uint32_t bits) {
  if (((bits >> 23) & 0xFF) != 0xFF) return cmnplot::test::reference_number_text(std::bit_cast<float>(bits));
  if ((bits & 0x7FFFFF) != 0) return " NAN";
  return (bits >> 31) != 0 ? "-INF" : " INF";
}

std::uint64_t parse_pattern(const char* text) {
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text, &end, 16);
  if (end == text || *end != '\0' || v > 0xFFFFFFFFull) {
    std::fprintf(stderr, "not a 32-bit pattern in hex: %s\n", text);
    std::exit(2);
  }
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 1 && argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: %s [FIRST LAST [THREADS]]\n", argv[0]);
    return 2;
  }
  const std::uint64_t first = argc > 1 ? parse_pattern(argv[1]) : 0;
  const std::uint64_t last = argc > 1 ? parse_pattern(argv[2]) : 0xFFFFFFFF;
  if (last < first) {
    std::fprintf(stderr, "LAST is below FIRST\n");
    return 2;
  }
  const unsigned threads =
      argc > 3 ? static_cast<unsigned>(std::atoi(argv[3])) : std::max(1u, std::thread::hardware_concurrency());
  if (threads == 0) {
    std::fprintf(stderr, "THREADS must be at least 1\n");
    return 2;
  }

  constexpr std::uint64_t chunk = 1 << 16;
  std::atomic<std::uint64_t> next{first};
  std::atomic<std::uint64_t> differing{0};
  std::mutex lock;
  const auto start = std::chrono::steady_clock::now();

  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      for (;;) {
        const std::uint64_t from = next.fetch_add(chunk);
        if (from > last) return;
        const std::uint64_t to = std::min(last, from + chunk - 1);
        for (std::uint64_t b = from; b <= to; ++b) {
          const auto bits = static_cast<std::uint32_t>(b);
          const std::string got = cmnplot::number_text(std::bit_cast<float>(bits));
          const std::string want = expected_text(bits);
          if (got == want) continue;
          if (differing.fetch_add(1) < 20) {
            const std::lock_guard<std::mutex> guard(lock);
            std::printf("0x%08X: got \"%s\", want \"%s\"\n", bits, got.c_str(), want.c_str());
          }
        }
      }
    });
  }
  for (auto& w : workers) w.join();

  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("patterns 0x%08llX to 0x%08llX: %llu compared on %u threads in %.1f s, %llu differ\n",
              static_cast<unsigned long long>(first), static_cast<unsigned long long>(last),
              static_cast<unsigned long long>(last - first + 1), threads, seconds,
              static_cast<unsigned long long>(differing.load()));
  return differing.load() == 0 ? 0 : 1;
}
