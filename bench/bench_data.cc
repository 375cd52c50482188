/*
 * Builds benchmark inputs in memory and returns them as strings, leaving any file to the caller. A
 * data set is written as header, rows and final mark, in that order. Its values come from a fixed
 * seed, so equal sizes repeat.
 */
#include "bench/bench_data.h"

#include <cstdio>
#include <vector>

#include "bench/value_sets.h"
#include "testkit/dataset_writer.h"

namespace cmnbench {

std::string bench_data_set(int rows, int columns) {
  std::vector<std::string> labels;
  for (int c = 0; c < columns; ++c) {
    char label[16];
    std::snprintf(label, sizeof label, "COL%02d", c + 1);
    labels.emplace_back(label);
  }
  testkit::DataSetWriter writer;
  writer.record(testkit::header_record(static_cast<std::int16_t>(rows), static_cast<std::int16_t>(columns), labels));
  const std::vector<float> values =
      measurement_values(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns), 11);
  constexpr char kQualifiers[] = "BLNGTH*";
  std::size_t at = 0;
  for (int r = 0; r < rows; ++r) {
    char identifier[32];
    std::snprintf(identifier, sizeof identifier, "BH01%04dA", (10 * r) % 10000);
    testkit::RowRecord row(identifier, r, -r);
    // The index runs on across rows, and 10 and 7 share no factor, so all seven characters get
    // used: value 3 takes G, 13 takes *, 23 takes N.
    for (int c = 0; c < columns; ++c, ++at) row.value(values[at], at % 10 == 3 ? kQualifiers[at % 7] : ' ');
    writer.record(row.bytes());
  }
  writer.final_mark();
  return writer.str();
}

std::string bench_strat_file(int count, int first, int last) {
  std::string text;
  for (int k = 0; k < count; ++k) {
    // Each end equals the next start: 50 layers over 0 to 1990 begin 0,39.8 and 39.8,79.6.
    const double start = first + (last - first) * static_cast<double>(k) / count;
    const double end = first + (last - first) * static_cast<double>(k + 1) / count;
    char line[64];
    std::snprintf(line, sizeof line, "LAYER %d,%g,%g\r\n", k + 1, start, end);
    text += line;
  }
  return text;
}

}  // namespace cmnbench
