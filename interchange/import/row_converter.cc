/*
 * Turns CSV records into data-set rows through three callbacks given to run_ordered: one fills a
 * Chunk with records, one converts it on a worker, and one takes the finished chunks in file
 * order. A worker sees its own chunk alone, so whatever depends on other rows waits for the third
 * callback: the empty-line rule, the RowCheck, the turning of positions and the cap on warnings
 * shown. Rows leave as ready-made records, as Row objects or, with sorting, from a list written
 * once the pipeline has ended.
 */
#include "interchange/import/row_converter.h"

#include <algorithm>
#include <optional>

#include "common/failure.h"
#include "common/ordered_pipeline.h"
#include "common/worker_pool.h"
#include "interchange/position.h"
#include "interchange/report.h"
#include "interchange/table_files.h"

namespace cmndata::import {
namespace {

// Beyond this many threads the calling thread, reading and writing, is the limit.
constexpr unsigned kMostReadThreads = 14;

struct Chunk {
  csv::Records records;
  // Kept only for a sink that takes rows, or while they wait for --sort;
  // else each is made into its record as soon as it is read.
  std::vector<dataset::Row> rows;
  std::vector<RowFacts> facts = std::vector<RowFacts>(kChunkRows);
  std::vector<std::optional<float>> positions = std::vector<std::optional<float>>(kChunkRows);
  std::vector<bool> blank = std::vector<bool>(kChunkRows);
  std::size_t count = 0;
  // The number of the chunk's first record, from 1 over the records after the header, empty lines
  // counted too.
  int first_row = 0;
  std::string data_set_records;  // the rows as data-set records, for a sink that takes them
  RowWarnings warnings;
};

// What each worker keeps from chunk to chunk.
struct WorkerState {
  std::vector<csv::Field> fields;
  std::string scratch;
  dataset::Row row;
};

}  // namespace

ConvertedRows convert_rows(csv::CsvInput& csv, const csv::Dialect& dialect, csv::Records first, std::size_t field_count,
                           const RowRule& rule, int columns, bool sort, const RowCheck& check, TableSink& sink) {
  const bool takes_records = sink.takes_records();
  const std::string& name = csv.name();
  const unsigned threads = cmn::worker_count(0, kMostReadThreads);
  ConvertedRows out;
  int rows = 0;
  bool first_taken = false;
  PositionOrder order;
  long turn_line = 0;
  long blank_line = 0;  // an empty line met, which only the end may follow
  std::array<int, kRowWarningKinds> counts{}, shown{};
  // With --sort the rows wait, with their positions, until all are read.
  std::vector<std::pair<float, dataset::Row>> held;

  // Runs on several workers at once, so it writes to its chunk and its worker's state alone;
  // everything else it captures is only read.
  const auto convert = [&](Chunk& chunk, WorkerState& state) {
    chunk.data_set_records.clear();
    chunk.warnings = RowWarnings{};
    const bool records_only = takes_records && !sort;
    if (!records_only && chunk.rows.size() < kChunkRows) chunk.rows.resize(kChunkRows);
    std::uint32_t start = 0;
    for (std::size_t i = 0; i < chunk.count; ++i) {
      const std::uint32_t end = chunk.records.ends[i];
      char* const record = chunk.records.bytes.data() + start;
      const long line = chunk.records.lines[i];
      const std::size_t size = csv::without_line_end(record, end - start);
      // Must come before the blank test: its `continue` would otherwise leave the next record
      // starting at this one's bytes.
      start = end;
      // In a table of one column an empty line is a row with an empty field, so it counts as blank
      // only where several fields are expected.
      chunk.blank[i] = size == 0 && field_count > 1;
      if (chunk.blank[i]) continue;
      csv::split_fields(record, size, line, dialect, name, state.fields);
      const std::vector<csv::Field>& fields = state.fields;
      if (fields.size() != field_count) {
        throw cmn::place_failure(
            name, line, 1,
            "a row of " + std::to_string(fields.size()) + " fields, the header has " + std::to_string(field_count));
      }
      const int number = chunk.first_row + static_cast<int>(i);
      if (number > dataset::kMaxRows) {
        throw cmn::place_failure(name, line, 1, "more than " + std::to_string(dataset::kMaxRows) + " rows");
      }
      dataset::Row& row = records_only ? state.row : chunk.rows[i];
      // The Row may still hold an earlier record's content, and a rule need not set every member:
      // PlainRows leaves the integers alone.
      row = dataset::Row{};
      chunk.facts[i] = RowFacts{};
      rule.make(fields, row, chunk.facts[i], chunk.warnings);
      chunk.positions[i] = plot_position(row.identifier);
      if (records_only) append_row_record(chunk.data_set_records, row, columns, state.scratch);
    }
  };

  cmn::run_ordered<Chunk>(
      static_cast<std::size_t>(threads) + 2, threads,
      [&](Chunk& chunk) {
        bool filled = false;
        if (!first_taken) {
          first_taken = true;
          // The records read ahead are used once, as the first chunk. If there are none, the same
          // call reads from `csv`, so an empty `first` does not end the run.
          filled = !first.ends.empty();
          if (filled) chunk.records = std::move(first);
        }
        const std::size_t n = filled ? chunk.records.ends.size() : csv.next_records(chunk.records, kChunkRows);
        chunk.count = n;
        chunk.first_row = rows + 1;
        rows += static_cast<int>(n);
        return n == 0 ? cmn::Filled::kEmpty : cmn::Filled::kMore;
      },
      [] { return WorkerState{}; }, convert,
      [&](Chunk& chunk) {
        // Each chunk brings up to kRowWarningsShown texts of a kind, not knowing what earlier
        // chunks had; the cap for the whole file is applied here.
        for (auto& [kind, text] : chunk.warnings.shown) {
          if (shown[static_cast<std::size_t>(kind)]++ < kRowWarningsShown) out.warnings.push_back(std::move(text));
        }
        for (std::size_t k = 0; k < counts.size(); ++k) counts[k] += chunk.warnings.counts[k];
        for (std::size_t i = 0; i < chunk.count; ++i) {
          const long line = chunk.records.lines[i];
          if (chunk.blank[i]) {
            // Remembers the first empty line only. More may follow it, but the next row that is
            // not empty raises the failure, placed at this line.
            if (blank_line == 0) blank_line = line;
            continue;
          }
          if (blank_line != 0) {
            throw cmn::place_failure(
                name, blank_line, 1,
                "an empty line inside the table: a row of 1 fields, the header has " + std::to_string(field_count));
          }
          ++out.rows;
          check(chunk.facts[i], line);
          const std::optional<float>& p = chunk.positions[i];
          if (p && order.turns_back_at(*p)) turn_line = line;
        }
        if (sort) {
          for (std::size_t i = 0; i < chunk.count; ++i) {
            // A row without a position is held as 0, so it sorts after -5 and before 3.
            if (!chunk.blank[i]) held.emplace_back(chunk.positions[i].value_or(0.0f), chunk.rows[i]);
          }
        } else if (takes_records) {
          sink.records(chunk.data_set_records);
        } else {
          for (std::size_t i = 0; i < chunk.count; ++i) {
            if (!chunk.blank[i]) sink.row(chunk.rows[i]);
          }
        }
      },
      sink.writes_without_waiting() ? cmn::TakeOn::kWorkers : cmn::TakeOn::kCallingThread);
  for (std::size_t k = 0; k < counts.size(); ++k) {
    // With 12 rows of a kind, five texts were shown and this adds "and 7 more rows so".
    if (counts[k] > kRowWarningsShown) {
      out.warnings.push_back(name + ": warning: and " + std::to_string(counts[k] - kRowWarningsShown) +
                             " more rows so");
    }
  }
  if (sort) {
    // The sort is stable, so rows of equal position, such as replicates at one depth, keep their
    // file order.
    std::stable_sort(held.begin(), held.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [position, row] : held) sink.row(row);
  } else if (turn_line != 0) {
    out.warnings.push_back(warning_at(name, turn_line, 1, "the positions turn back here " + order.warning()));
  }
  return out;
}

}  // namespace cmndata::import
