// The record file layer and row reader against a plain memcpy of the same
// bytes, with one read() pass over the file beside them: what the reader
// costs beyond moving the bytes once.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_data.h"
#include "bench/comparison.h"
#include "dataset/dataset_reader.h"
#include "dataset/record_file.h"

namespace {

// The pipeline's data set: the largest row count, the widest rows.
constexpr int kRows = 32767;

// A file on disk with its byte count, which the benchmarks use both as the amount processed and as
// the length to expect.
struct DataSetFile {
  std::string path;
  std::size_t size = 0;
};

// Puts the column count in the file name, C60.SET or C12.SET, so both sets fit in one directory.
// On failure it ends the program, so callers get a complete file.
DataSetFile write_data_set(const std::string& directory, int columns) {
  const std::string bytes = cmnbench::bench_data_set(kRows, columns);
  DataSetFile file{directory + "/C" + std::to_string(columns) + ".SET", bytes.size()};
  std::FILE* out = std::fopen(file.path.c_str(), "wb");
  // The fclose result counts as well, because buffered bytes may reach the disk only then and a
  // full disk would show up there.
  if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fclose(out) != 0) {
    std::perror(file.path.c_str());
    std::exit(1);
  }
  return file;
}

// The benchmark holds just a pointer to the file description, which must therefore outlive the
// runs; main keeps both in statics.
void record_reader(benchmark::State& state, const DataSetFile* file) {
  dataset::Row row;
  for (auto _ : state) {
    // Opening anew starts every pass at the first record, so the open and the header are part of
    // the measured time.
    dataset::RecordFile data_set;
    data_set.open_record_file(file->path);
    dataset::Header header = dataset::read_header(data_set);
    int rows = 0;
    while (dataset::read_row(data_set, header.column_count, row) == dataset::ReadStatus::ok) ++rows;
    benchmark::DoNotOptimize(row);
    // The loop above stops on any status but ok, so an error looks like the end of the data; the
    // row count tells them apart.
    if (rows != kRows) {
      state.SkipWithError("the reader did not see every row");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file->size));
}

void memcpy_same_bytes(benchmark::State& state, const DataSetFile* file) {
  // Filling both vectors touches their pages before the timing starts, which keeps first-use page
  // faults out of the copy.
  std::vector<char> from(file->size, 'x');
  std::vector<char> to(file->size, 'y');
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), file->size);
    benchmark::DoNotOptimize(to.data());
    // Makes the compiler assume the copied bytes are read, so that the memcpy is really done in
    // each iteration.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file->size));
}

void read_whole_file(benchmark::State& state, const DataSetFile* file) {
  // The file passes through this 64 KiB buffer piece by piece, so memory use does not grow with
  // the file.
  std::vector<char> buffer(1 << 16);
  for (auto _ : state) {
    int fd = open(file->path.c_str(), O_RDONLY | O_CLOEXEC);
    std::size_t total = 0;
    ssize_t got;
    while ((got = read(fd, buffer.data(), buffer.size())) > 0) total += static_cast<std::size_t>(got);
    close(fd);
    // Read gives 0 at the end and -1 on error, and both end the loop. A failed open also lands
    // here, with a total of 0.
    if (total != file->size) {
      state.SkipWithError("short read");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file->size));
}

}  // namespace

int main(int argc, char** argv) {
  const char* tmp = std::getenv("TMPDIR");
  std::string directory_pattern = (tmp != nullptr && *tmp != '\0' ? std::string(tmp) : "/tmp") + "/cmnbench.XXXXXX";
  // The function mkdtemp replaces the X characters in place, so it needs a writable, terminated
  // copy of the pattern.
  std::vector<char> writable(directory_pattern.begin(), directory_pattern.end());
  writable.push_back('\0');
  if (mkdtemp(writable.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string directory(writable.data());
  static const DataSetFile wide = write_data_set(directory, 60);
  static const DataSetFile narrow = write_data_set(directory, 12);

  for (auto [name, file] : {std::pair{"60_columns", &wide}, std::pair{"12_columns", &narrow}}) {
    // Wall time is used because time spent waiting for the file would not appear as CPU time.
    benchmark::RegisterBenchmark((std::string("record_reader/") + name).c_str(), record_reader, file)->UseRealTime();
    benchmark::RegisterBenchmark((std::string("memcpy/") + name).c_str(), memcpy_same_bytes, file)->UseRealTime();
    benchmark::RegisterBenchmark((std::string("read_file/") + name).c_str(), read_whole_file, file)->UseRealTime();
  }
  using cmnbench::Goal;
  using cmnbench::Measure;
  // Within 4 on bytes per second means at least a quarter of the baseline's rate: against 8 GB/s,
  // 2 GB/s is enough.
  int status = cmnbench::run_and_compare(argc, argv,
                                         {{"record file + row reader vs memcpy, 60 columns", "record_reader/60_columns",
                                           "memcpy/60_columns", Measure::bytes_per_second, Goal::within, 4},
                                          {"record file + row reader vs memcpy, 12 columns", "record_reader/12_columns",
                                           "memcpy/12_columns", Measure::bytes_per_second, Goal::within, 4},
                                          {"read() of the file vs memcpy, 60 columns", "read_file/60_columns",
                                           "memcpy/60_columns", Measure::bytes_per_second, Goal::within, 4},
                                          {"read() of the file vs memcpy, 12 columns", "read_file/12_columns",
                                           "memcpy/12_columns", Measure::bytes_per_second, Goal::within, 4}});
  // The status is held back until the clean-up is done. Both files go first, since rmdir removes
  // only an empty directory.
  std::remove(wide.path.c_str());
  std::remove(narrow.path.c_str());
  rmdir(directory.c_str());
  return status;
}
