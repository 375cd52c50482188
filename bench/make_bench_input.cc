// Writes the inputs of bench/pipeline:
//   make_bench_input data-set PATH ROWS COLUMNS
//   make_bench_input strat-file PATH COUNT FIRST LAST

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/bench_data.h"

namespace {

// Status 2 marks a wrong command line, status 1 a file that could not be written.
int usage() {
  std::fprintf(stderr,
               "usage: make_bench_input data-set PATH ROWS COLUMNS\n"
               "       make_bench_input strat-file PATH COUNT FIRST LAST\n");
  return 2;
}

// Accepts a whole decimal number within low and high, both included; "12x" and empty text fail.
// Numbers too large for long come back from strtol as its limits, which the range check rejects.
// On failure value stays unset.
bool parse(const char* text, int low, int high, int& value) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || v < low || v > high) return false;
  value = static_cast<int>(v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string what = argv[1];
  std::string bytes;
  if (what == "data-set" && argc == 5) {
    int rows;
    int columns;
    // 32767 is the most rows the 16-bit count in the header can hold.
    if (!parse(argv[3], 0, 32767, rows) || !parse(argv[4], 0, 60, columns)) return usage();
    bytes = cmnbench::bench_data_set(rows, columns);
  } else if (what == "strat-file" && argc == 6) {
    int count;
    int first;
    int last;
    if (!parse(argv[3], 1, 50, count) || !parse(argv[4], 0, 9999, first) || !parse(argv[5], 0, 9999, last))
      return usage();
    bytes = cmnbench::bench_strat_file(count, first, last);
  } else {
    return usage();
  }
  // Opened only after all arguments are checked, so a wrong call does not truncate an existing
  // file. fclose is tested too, since buffered bytes may fail only there.
  std::FILE* out = std::fopen(argv[2], "wb");
  if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fclose(out) != 0) {
    std::perror(argv[2]);
    return 1;
  }
  return 0;
}
