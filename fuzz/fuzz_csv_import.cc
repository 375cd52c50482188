// cmndata's import on any bytes as the CSV: it never crashes, and whatever
// it accepts is a table that, written as a data set and read back, gives the
// same fields. The first byte picks the options: the wide layout or a plain
// table with a depth column, commas or tabs, a stand-in for missing cells.

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/failure.h"
#include "dataset/dataset_error.h"
#include "dataset/dataset_reader.h"
#include "dataset/dataset_writer.h"
#include "fuzz/input_file.h"
#include "interchange/import_command.h"
#include "interchange/report.h"

namespace {

struct MemorySink : cmndata::TableSink {
  cmndata::TableHeader head;
  std::vector<dataset::Row> rows;
  bool finished = false;
  void header(const cmndata::TableHeader& h) override { head = h; }
  void row(const dataset::Row& r) override { rows.push_back(r); }
  void finish(std::int16_t count) override {
    head.row_count = count;
    finished = true;
  }
};

bool same_row(const dataset::Row& a, const dataset::Row& b, int columns) {
  if (a.leading_integer != b.leading_integer || a.identifier != b.identifier || a.first_integer != b.first_integer ||
      a.second_integer != b.second_integer) {
    return false;
  }
  for (int c = 0; c < columns; ++c) {
    const auto i = static_cast<std::size_t>(c);
    if (std::bit_cast<std::uint32_t>(a.values[i]) != std::bit_cast<std::uint32_t>(b.values[i])) return false;
    if (a.qualifiers[i] != b.qualifiers[i]) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static fuzz::InputFile csv_file;
  static fuzz::InputFile set_file;
  const std::uint8_t mode = data[0];
  const std::string_view csv(reinterpret_cast<const char*>(data) + 1, size - 1);

  cmndata::ImportOptions options;
  options.csv = csv_file.hold(csv);
  // Without a tab given, the dialect is found from the first lines.
  if (mode & 1) options.dialect.separator = '\t';
  if (mode & 2) {
    options.choice.position = "1";
    if (mode & 4) options.scale = 100;
    if (mode & 8) options.choice.id = "2";
  }
  if (mode & 16) options.missing = cmndata::import::MissingValue{-1, 'N'};
  if (mode & 32) {
    options.choice.position.clear();
    options.long_layout = true;
    options.depth = "1";
    options.variable = "2";
    options.value = "3";
  }

  MemorySink sink;
  try {
    cmndata::import_csv(options, sink);
  } catch (const cmn::Failure&) {
    return 0;  // refused, with a message: fine
  } catch (const cmndata::UsageError&) {
    return 0;
  }
  FUZZ_CHECK(sink.finished);
  FUZZ_CHECK(sink.head.column_count >= 0 && sink.head.column_count <= cmndata::kMaxColumns);
  FUZZ_CHECK(static_cast<std::size_t>(sink.head.row_count) == sink.rows.size());

  std::string bytes;
  dataset::append_file_mark(bytes);
  std::string record;
  dataset::append_header_content(record, sink.head);
  dataset::append_record(bytes, record);
  for (const dataset::Row& r : sink.rows) {
    record.clear();
    dataset::append_row_content(record, r, sink.head.column_count);
    dataset::append_record(bytes, record);
  }
  dataset::append_final_mark(bytes);

  try {
    dataset::DataSetReader reader(set_file.hold(bytes));
    FUZZ_CHECK(reader.header().column_count == sink.head.column_count);
    FUZZ_CHECK(reader.header().row_count == sink.head.row_count);
    FUZZ_CHECK(reader.header().labels == sink.head.labels);
    dataset::Row row;
    std::size_t n = 0;
    while (reader.next_row(row)) {
      FUZZ_CHECK(n < sink.rows.size());
      FUZZ_CHECK(same_row(row, sink.rows[n], sink.head.column_count));
      ++n;
    }
    FUZZ_CHECK(!reader.damaged());
    FUZZ_CHECK(n == sink.rows.size());
  } catch (const dataset::DataSetError&) {
    FUZZ_CHECK(false);
  }
  return 0;
}
