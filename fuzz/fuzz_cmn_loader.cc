// Loading a communications file (header, labels, rows) and the item readers
// on any bytes. Besides the bounds of every table, the loaded data must not
// depend on anything after the first end-of-file mark.

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/input_file.h"
#include "plotter/loaded_data.h"
#include "plotter/loader.h"
#include "plotter/stop.h"
#include "plotter/text_reader.h"

namespace {

struct Outcome {
  bool empty = false;  // the run would end with "ERROR END"
  std::optional<cmnplot::Stop> stop;
  cmnplot::LoadedData data;
  int rows_begun = 0;
};

bool same(const Outcome& a, const Outcome& b) {
  if (a.empty != b.empty || a.rows_begun != b.rows_begun || a.stop.has_value() != b.stop.has_value()) return false;
  if (a.stop && (a.stop->message() != b.stop->message() || a.stop->place() != b.stop->place())) return false;
  const auto& x = a.data;
  const auto& y = b.data;
  return x.row_count == y.row_count && x.column_count == y.column_count && x.label_line_count == y.label_line_count &&
         x.column_labels == y.column_labels && x.row_text == y.row_text && x.value_matrix == y.value_matrix &&
         x.column_min == y.column_min && x.column_max == y.column_max;
}

Outcome load(fuzz::InputFile& input, std::string_view bytes) {
  Outcome outcome;
  auto& data = outcome.data;
  cmnplot::reset_column_ranges(data);
  try {
    cmnplot::TextFile file = cmnplot::TextFile::open(input.hold(bytes), "communications file");
    if (file.at_end_of_data()) {
      outcome.empty = true;
      return outcome;
    }
    cmnplot::load_header(file, data);
    FUZZ_CHECK(data.row_count <= cmnplot::kMaxRows && data.column_count <= cmnplot::kMaxColumns);
    cmnplot::load_labels(file, data);
    cmnplot::load_rows(file, data, [&](int r) {
      FUZZ_CHECK(r == outcome.rows_begun + 1 && r <= data.row_count);
      outcome.rows_begun = r;
    });
  } catch (const cmnplot::Stop& stop) {
    const std::string& m = stop.message();
    FUZZ_CHECK(m == "Input past end" || m == "Overflow" || m == "Subscript out of range");
    outcome.stop = stop;
  }
  return outcome;
}

void check_tables(const Outcome& outcome) {
  const auto& data = outcome.data;
  for (int k = 1; k <= cmnplot::kLabelEntries; ++k) {
    const auto& label = data.column_labels[static_cast<std::size_t>(k)];
    FUZZ_CHECK(label.empty() || label.size() == 8);
  }
  if (outcome.stop || outcome.empty) return;
  FUZZ_CHECK(outcome.rows_begun == std::max<int>(0, data.row_count));
  for (int k = 1; k <= 4 * data.label_line_count && k <= cmnplot::kLabelEntries; ++k)
    FUZZ_CHECK(data.column_labels[static_cast<std::size_t>(k)].size() == 8);
  for (int r = 1; r <= data.row_count; ++r) {
    FUZZ_CHECK(data.row_text[static_cast<std::size_t>(r)].size() <= 8);
    for (int c = 1; c <= data.column_count; ++c) {
      const float v = data.value_matrix[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
      FUZZ_CHECK(std::isfinite(v));
      FUZZ_CHECK(data.column_min[static_cast<std::size_t>(c)] <= v &&
                 v <= data.column_max[static_cast<std::size_t>(c)]);
    }
  }
}

// The item readers in a fixed rotation until the data runs out: every read
// takes at least one character or stops, and no field outgrows its limit.
void read_items(fuzz::InputFile& input, std::string_view bytes) {
  try {
    cmnplot::TextFile file = cmnplot::TextFile::open(input.hold(bytes));
    for (std::size_t reads = 0;; ++reads) {
      FUZZ_CHECK(reads <= bytes.size());
      if (file.at_end_of_data()) return;
      switch (reads % 3) {
        case 0: {
          const std::string text = file.read_text_field();
          FUZZ_CHECK(text.size() <= cmnplot::kMaxFieldLength);
          break;
        }
        case 1: FUZZ_CHECK(std::isfinite(file.read_number_field())); break;
        default: {
          const std::string line = file.read_whole_line();
          FUZZ_CHECK(line.size() <= cmnplot::kMaxFieldLength);
          FUZZ_CHECK(line.find('\x1a') == std::string::npos);
          break;
        }
      }
    }
  } catch (const cmnplot::Stop& stop) {
    FUZZ_CHECK(stop.message() == "Input past end" || stop.message() == "Overflow");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::InputFile input;
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  const Outcome outcome = load(input, bytes);
  check_tables(outcome);

  // The same bytes up to the first mark, then a mark and bytes that would
  // read differently: nothing may change.
  const std::size_t mark = bytes.find('\x1a');
  std::string changed = bytes.substr(0, mark) + '\x1a';
  for (char c : bytes) changed += static_cast<char>(c ^ 0x35);
  FUZZ_CHECK(same(outcome, load(input, changed)));

  read_items(input, bytes);
  return 0;
}
