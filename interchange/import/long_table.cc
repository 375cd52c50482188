/*
 * Reads a CSV that holds one value per line and assembles its lines into the rows of a data set.
 * It works in two ordered passes: workers first split and check runs of lines, which are then
 * taken in file order into the shared list of rows; afterwards batches of rows get their
 * identifiers and missing values and go to the sink. The sink gets nothing, not even the header,
 * until the last line has been taken, because a row's values may lie anywhere in the file. The
 * program's own export, known by its header, goes through segments and row numbers, while another
 * table goes line by line and is matched by the text of its key and depth. The workers of the
 * first pass write only to their own run, so the importer's tables change in the taking step
 * alone.
 */
#include "interchange/import/long_table.h"

#include <algorithm>
#include <bit>
#include <bitset>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <optional>
#include <unordered_map>

#include "common/failure.h"
#include "common/ordered_pipeline.h"
#include "common/worker_pool.h"
#include "interchange/csv/csv_dialect.h"
#include "interchange/import/row_rules.h"
#include "interchange/position.h"
#include "interchange/report.h"
#include "interchange/table_files.h"
#include "interchange/table_options.h"
#include "interchange/text_encoding.h"

namespace cmndata::import {
namespace {

// A long table has a line per value: runs of many lines keep the pipeline's
// cost per run small beside the lines' own.
constexpr std::size_t kLinesPerRun = 8192;
constexpr std::size_t kBlockBytes = std::size_t{1} << 18;
// The rows of one batch of the second pass: 600 rows make batches of 256, 256 and 88.
constexpr std::size_t kRowsMadeTogether = 256;
constexpr unsigned kMostReadThreads = 14;
constexpr std::size_t kMaxColumns = dataset::kMaxColumns;

// One line of a table of your own, read on a worker; its texts point into
// the run's bytes. Kept small: a run holds thousands, written once and read
// once.
struct Line {
  // key and id are the same cell, and both stay empty when no identifier column is chosen. The
  // views hold only as long as the run's bytes, so row_of() and column_of() copy what they keep.
  std::string_view key, depth, variable, id;
  std::int32_t line = 0;
  std::int32_t id_column = 0, depth_column = 0, variable_column = 0;
  float value = 0;
  // read() leaves this a blank, since a table of your own has no qualifier column.
  char qualifier = ' ';
  bool missing = false;
  bool blank = false;

  csv::Field field(std::string_view text, std::int32_t column_of) const { return {text, line, column_of, false}; }
};

// The lines of cmndata's own export that follow one another with one row
// number, gathered on a worker: the reading thread takes a row's worth at
// once rather than a line at a time. A blank one stands for an empty line.
struct Segment {
  std::string_view key, id;
  std::array<std::string_view, kMaxColumns> labels;
  std::int32_t first_line = 0, id_column = 0;
  std::int32_t number = 0;
  bool blank = false;
  // missing marks columns that have a line but an empty value; a column without a line is in
  // neither set.
  std::bitset<kMaxColumns> set, missing;
  // Read only at columns whose bit is in `set`: open() does not clear these, so the other places
  // may hold what an earlier use of the segment left.
  std::array<std::int32_t, kMaxColumns> line_of, variable_column, label_column;
  std::array<float, kMaxColumns> values;
  std::array<char, kMaxColumns> qualifiers;
  std::size_t columns = 0;  // one past the last column set
};

// One slot of the reading pipeline, used again for run after run, so its buffers keep their room.
// A worker fills either the lines or the segments, depending on the kind of table, and `count`
// tells how many of them are valid.
struct Run {
  csv::Records records;
  // read() writes lines[i] without growing the vector, so no run may hold more than kLinesPerRun
  // records; that goes for the records handed over by the caller as well as for those of
  // next_block().
  std::vector<Line> lines = std::vector<Line>(kLinesPerRun);
  std::vector<Segment> segments;
  std::size_t count = 0;  // the lines or segments read, all those before a failure
  // The first refusal met in the run: taken in its turn, after the lines
  // before it, as a reading in one pass meets them.
  std::exception_ptr failure;
  // A value given twice within the last segment, the run read up to it.
  struct Twice {
    // Counted from 0, while the messages count columns from 1.
    std::size_t column;
    std::int32_t line, variable_column;
  };
  std::optional<Twice> twice;
};

// The split fields of the current line, kept per worker so that the vector's memory serves line
// after line without being shared.
struct WorkerState {
  std::vector<csv::Field> fields;
};

// A row as its lines fill it.
struct Assembled {
  // Owned copies, since rows outlive the run whose bytes they were read from. For the program's
  // own export the key is the row number's text and depth stays empty.
  std::string key, depth, id;        // as written
  csv::Field depth_field, id_field;  // their places; the texts are the strings above
  dataset::Row row{};
  std::bitset<kMaxColumns> set, missing;
  std::array<std::int32_t, kMaxColumns> line_of{};
  int number = 0;  // the row column of cmndata's own
};

// Room for as many rows as a data set holds: growing would move them all,
// and the pages are only touched as the rows come.
std::vector<Assembled> reserved_rows() {
  std::vector<Assembled> rows;
  rows.reserve(static_cast<std::size_t>(dataset::kMaxRows));
  return rows;
}

// A field whose text is `text`, at the place of `f`.
csv::Field at_place_of(const csv::Field& f, std::string_view text) { return {text, f.line, f.column, f.quoted}; }

std::size_t find(const std::vector<std::string>& names, const std::string& wanted, const char* option,
                 const std::string& name) {
  if (const auto i = column_named(wanted, names)) return *i;
  throw cmn::place_failure(name, 1, 1,
                           std::string(option) + " names '" + shown(wanted) + "', which is not among the " +
                               std::to_string(names.size()) + " columns: " + names_listed(names));
}

// Carries one import from header to sink: construct it, then call run() once. It holds references
// to the choice, the cell reader and its name, and a pointer to the check, so these must outlive
// it. read() and gather() are const and run on several workers at once; the tables below are
// changed by take() and finish().
class LongImporter {
 public:
  // Settles which column plays which part before any row is read. With none of depth, variable and
  // value chosen, the header must be exactly that of the program's own export; choosing only some
  // of the three is a usage error.
  LongImporter(const std::vector<csv::Field>& fields, const LongChoice& choice, const CellReader& cells,
               DescriptorCheck* check)
      : choice_(choice), cells_(cells), check_(check), name_(cells.name()), fields_(fields.size()) {
    for (const csv::Field& f : fields) names_.push_back(cells.text(f.text));
    own_ = choice.depth.empty() && choice.variable.empty() && choice.value.empty();
    if (own_) {
      if (!is_own_long_header(names_)) {
        throw cmn::place_failure(name_, 1, 1,
                                 "--layout long needs --depth, --variable and --value for a table cmndata did not "
                                 "export");
      }
      // Past the position, the depth when exported with a scale.
      const std::size_t past = names_.size() - csv::kLongColumns.size();
      // The row number and identifier stand before the optional column, so only the later indexes
      // shift: with one column more, past is 1 and the value moves from index 5 to 6.
      key_ = 0, id_ = 1, variable_ = 3 + past, label_ = 4 + past, value_ = 5 + past, qualifier_ = 6 + past;
    } else {
      if (choice.depth.empty() || choice.variable.empty() || choice.value.empty()) {
        throw UsageError("--layout long needs all of --depth, --variable and --value");
      }
      // A descriptor is keyed by row and column numbers, which only the exported layout has.
      if (check_ != nullptr) {
        throw cmn::place_failure(name_, 1, 1,
                                 "--meta restores a CSV that cmndata exported, and this header is not the long "
                                 "layout's");
      }
      depth_ = find(names_, choice.depth, "--depth", name_);
      variable_ = find(names_, choice.variable, "--variable", name_);
      value_ = find(names_, choice.value, "--value", name_);
      // Without an identifier column id_ stays empty, and rows are told apart by their depth
      // alone.
      if (!choice.id.empty()) id_ = find(names_, choice.id, "--id", name_);
      value_name_ = names_[value_];
    }
  }

  // Reads all the lines and then finishes. `first` holds the records the caller has already read
  // from the input; they become the first run, so that no line is lost or read twice.
  LongRows run(csv::CsvInput& csv, const csv::Dialect& dialect, csv::Records first, TableSink& sink) {
    const unsigned threads = cmn::worker_count(0, kMostReadThreads);
    bool first_taken = false;
    cmn::run_ordered<Run>(
        static_cast<std::size_t>(threads) + 2, threads,
        [&](Run& run) {
          // If the caller's records are empty the first run is read from the input at once;
          // returning an empty run here would end the import before it began.
          bool filled = false;
          if (!first_taken) {
            first_taken = true;
            filled = !first.ends.empty();
            if (filled) run.records = std::move(first);
          }
          const std::size_t n =
              filled ? run.records.ends.size() : csv.next_block(run.records, kBlockBytes, kLinesPerRun);
          return n == 0 ? cmn::Filled::kEmpty : cmn::Filled::kMore;
        },
        [] { return WorkerState{}; },
        [&](Run& run, WorkerState& state) {
          // A run comes back with the state of its last use. The segments are not cleared, because
          // open() resets each one as it is taken up again.
          run.count = 0;
          run.failure = nullptr;
          run.twice.reset();
          csv::find_ends(run.records);
          try {
            if (own_) {
              gather(run, state, dialect);
            } else {
              read(run, state, dialect);
            }
          } catch (...) {
            run.failure = std::current_exception();
          }
        },
        [&](Run& run) {
          if (own_) {
            for (std::size_t i = 0; i < run.count; ++i) take(run.segments[i]);
            // The segment taken last is the one with the repeated value, so current_ is its row
            // and line_of already holds the line of the first value. gather() stops at the repeat,
            // so a run never has both this and a failure.
            if (run.twice) given_twice(rows_[current_], run.twice->column, run.twice->line, run.twice->variable_column);
          } else {
            for (std::size_t i = 0; i < run.count; ++i) take(run.lines[i]);
          }
          if (run.failure) std::rethrow_exception(run.failure);
        });
    return finish(sink);
  }

 private:
  // Splits and converts the lines of a table of your own, without looking at other lines: whether
  // a row is new or a value repeated is left to take().
  void read(Run& run, WorkerState& state, const csv::Dialect& dialect) const {
    std::uint32_t start = 0;
    const std::size_t count = run.records.ends.size();
    // count moves on only when a line is done, blank ones included. A throw at index 3 leaves it
    // at 3, so the three lines before the failure are still taken.
    for (std::size_t i = 0; i < count; ++i, run.count = i) {
      Line& l = run.lines[i];
      const std::uint32_t end = run.records.ends[i];
      char* const record = run.records.bytes.data() + start;
      l.line = run.records.lines[i];
      const std::size_t size = csv::without_line_end(record, end - start);
      start = end;
      l.blank = size == 0;
      // The other members keep what an earlier run left in them; take() looks only at `blank` and
      // `line` of such a line.
      if (l.blank) continue;
      csv::split_fields(record, size, l.line, dialect, name_, state.fields);
      const std::vector<csv::Field>& f = state.fields;
      if (f.size() != fields_) {
        throw cmn::place_failure(
            name_, l.line, 1,
            "a row of " + std::to_string(f.size()) + " fields, the header has " + std::to_string(fields_));
      }
      l.key = id_ ? f[*id_].text : std::string_view();
      if (id_) {
        l.id = f[*id_].text;
        l.id_column = static_cast<std::int32_t>(f[*id_].column);
      }
      l.depth = f[depth_].text;
      l.depth_column = static_cast<std::int32_t>(f[depth_].column);
      l.variable = f[variable_].text;
      l.variable_column = static_cast<std::int32_t>(f[variable_].column);
      // A missing value leaves l.value as it was. That number never reaches the sink, since
      // finish() puts another in its place or refuses the row.
      l.missing = csv::is_missing(f[value_].text);
      if (!l.missing) l.value = cells_.value(f[value_], nullptr, value_name_);
    }
  }

  // The lines of cmndata's own export, a segment for each row number in
  // turn; what read() checks of a line, checked alike.
  void gather(Run& run, WorkerState& state, const csv::Dialect& dialect) const {
    std::uint32_t start = 0;
    const std::size_t count = run.records.ends.size();
    // Points into run.segments, which open() may move when it grows, so it is set anew after each
    // opening.
    Segment* s = nullptr;
    const auto open = [&](std::int32_t line) -> Segment& {
      if (run.segments.size() <= run.count) run.segments.resize(run.count + 1);
      // Counted as soon as it is opened, so that a failure on a later line still leaves the
      // segment to be taken with the lines it has.
      Segment& n = run.segments[run.count++];
      n.first_line = line;
      n.blank = false;
      n.set.reset();
      n.missing.reset();
      n.columns = 0;
      // take() copies these arrays whole into a new row, so columns without a line must hold the
      // values of an empty row and not those of an earlier segment.
      n.values.fill(0.0f);
      n.qualifiers.fill('\0');
      return n;
    };
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint32_t end = run.records.ends[i];
      char* const record = run.records.bytes.data() + start;
      const auto line = static_cast<std::int32_t>(run.records.lines[i]);
      const std::size_t size = csv::without_line_end(record, end - start);
      start = end;
      if (size == 0) {
        open(line).blank = true;
        // The next line opens a new segment even if its row number is the same. This keeps the
        // empty line in its place between the two, where take() can tell that the table goes on
        // after it.
        s = nullptr;
        continue;
      }
      csv::split_fields(record, size, line, dialect, name_, state.fields);
      const std::vector<csv::Field>& f = state.fields;
      if (f.size() != fields_) {
        throw cmn::place_failure(
            name_, line, 1,
            "a row of " + std::to_string(f.size()) + " fields, the header has " + std::to_string(fields_));
      }
      // The cells are checked in a fixed order: value, qualifier, row, column. A line with several
      // faults is refused for the first of these.
      const float value = csv::is_missing(f[value_].text) ? 0.0f : cells_.value(f[value_], nullptr);
      const bool missing = csv::is_missing(f[value_].text);
      bool blank = false;
      const char qualifier = cells_.qualifier(f[qualifier_], &blank);
      // Reading the number as 16 bits bounds it to -32768 to 32767, the range row_of_number_ has
      // places for.
      const std::int32_t number = cells_.integer<std::int16_t>(f[key_], "row");
      const int column = cells_.integer<std::int16_t>(f[variable_], "column");
      // Must come before the column is used as an index: 1 becomes bit 0, and kMaxColumns the last
      // bit.
      if (column < 1 || column > static_cast<int>(kMaxColumns)) {
        throw cmn::place_failure(
            name_, line, f[variable_].column,
            "the column " + std::to_string(column) + " is not one of 1 to " + std::to_string(kMaxColumns));
      }
      // Only neighbouring lines are joined. Rows numbered 1, 1, 2, 1 make three segments, and
      // take() brings the last one back to the first row. The key and identifier are those of the
      // segment's first line.
      if (s == nullptr || s->number != number) {
        // A run holding one segment more is made good before the row's
        // lines are counted into it.
        s = nullptr;
        Segment& n = open(line);
        n.number = number;
        n.key = f[key_].text;
        n.id = f[id_.value_or(1)].text;
        n.id_column = static_cast<std::int32_t>(f[id_.value_or(1)].column);
        s = &n;
      }
      const auto c = static_cast<std::size_t>(column - 1);
      if (s->set[c]) {
        // Told in its turn, once the segment's lines before it are taken:
        // the message names the row as the table first had it.
        run.twice = Run::Twice{c, line, static_cast<std::int32_t>(f[variable_].column)};
        // The lines after this one stay unread, as taking the run ends in given_twice(), which
        // throws.
        return;
      }
      s->set[c] = true;
      s->missing[c] = missing;
      s->line_of[c] = line;
      s->variable_column[c] = static_cast<std::int32_t>(f[variable_].column);
      s->labels[c] = f[label_].text;
      s->label_column[c] = static_cast<std::int32_t>(f[label_].column);
      s->values[c] = missing ? 0.0f : value;
      s->qualifiers[c] = qualifier;
      // Lines for columns 1 and 4 give 4, so loops up to here must still ask `set` about columns 2
      // and 3.
      s->columns = std::max(s->columns, c + 1);
    }
  }

  [[noreturn]] void fail(const csv::Field& f, long line, const std::string& what) const {
    throw cmn::place_failure(name_, line, f.column, what);
  }

  // Finds or adds the row of a line by its key and depth as written, so the depths \"1\" and
  // \"1.0\" make two rows.
  std::size_t row_of(const Line& l) {
    // Lines of one row usually follow one another; this spares them building a key and looking it
    // up.
    if (current_ < rows_.size() && rows_[current_].key == l.key && rows_[current_].depth == l.depth) return current_;
    std::string key(l.key);
    // The separator keeps the two parts apart: without it key \"1\" with depth \"23\" and key
    // \"12\" with depth \"3\" would be one row.
    key += '\x1F';
    key += l.depth;
    const auto [it, added] = row_index_.try_emplace(std::move(key), rows_.size());
    if (added) {
      if (rows_.size() >= static_cast<std::size_t>(dataset::kMaxRows)) {
        throw cmn::place_failure(name_, l.line, 1, "more than " + std::to_string(dataset::kMaxRows) + " rows");
      }
      Assembled& a = rows_.emplace_back();
      a.key = l.key;
      a.depth = l.depth;
      a.id = l.id;
      // The place is kept with an empty text, because a view would point into the run's bytes;
      // make() joins the place and the copied string again.
      a.depth_field = l.field({}, l.depth_column);
      a.id_field = l.field({}, l.id_column);
    }
    current_ = it->second;
    return current_;
  }

  // Gives the column of a line's variable, numbering variables in the order they first appear.
  std::size_t column_of(const Line& l) {
    // Variables mostly come in the same order for every row.
    const std::size_t next = variables_.empty() ? 0 : (last_variable_ + 1) % variables_.size();
    if (next < variables_.size() && variables_[next] == l.variable) return last_variable_ = next;
    const auto [it, added] = variable_index_.try_emplace(std::string(l.variable), variables_.size());
    if (added) {
      if (variables_.size() >= kMaxColumns) {
        fail(l.field({}, l.variable_column), l.line,
             "more than " + std::to_string(kMaxColumns) + " variables, the most a data set holds as columns");
      }
      variables_.emplace_back(l.variable);
      variable_fields_.push_back(l.field({}, l.variable_column));
    }
    return last_variable_ = it->second;
  }

  void take(const Line& l) {
    if (l.blank) {
      if (blank_line_ == 0) blank_line_ = l.line;
      return;
    }
    if (blank_line_ != 0) {
      throw cmn::place_failure(
          name_, blank_line_, 1,
          "an empty line inside the table: a row of 1 fields, the header has " + std::to_string(fields_));
    }
    const std::size_t r = row_of(l);
    const std::size_t c = column_of(l);
    Assembled& a = rows_[r];
    // Must be asked before the value is stored, while line_of still names the line that gave it
    // first.
    if (a.set[c]) {
      const std::string what = "'" + shown(variables_[c]) + "' at the depth " + shown(a.depth) +
                               (id_ ? " of '" + shown(a.key) + "'" : std::string());
      fail(l.field({}, l.variable_column), l.line,
           "the value of " + what + " is given twice: on line " + std::to_string(a.line_of[c]) + " and here");
    }
    a.set[c] = true;
    a.line_of[c] = static_cast<std::int32_t>(l.line);
    a.row.values[c] = l.value;
    a.row.qualifiers[c] = l.qualifier;
    a.missing[c] = l.missing;
  }

  [[noreturn]] void given_twice(const Assembled& a, std::size_t c, long line, std::int32_t variable_column) const {
    throw cmn::place_failure(name_, line, variable_column,
                             "the value of column " + std::to_string(c + 1) + " of row " + a.key +
                                 " is given twice: on line " + std::to_string(a.line_of[c]) + " and here");
  }

  // As take() of each of its lines in turn.
  void take(const Segment& s) {
    if (s.blank) {
      if (blank_line_ == 0) blank_line_ = s.first_line;
      return;
    }
    if (blank_line_ != 0) {
      throw cmn::place_failure(
          name_, blank_line_, 1,
          "an empty line inside the table: a row of 1 fields, the header has " + std::to_string(fields_));
    }
    std::size_t r = current_;
    if (!(r < rows_.size() && rows_[r].number == s.number)) {
      // The first row of each number is found by it; another row whose
      // text gives that number ("01" beside "1") by its text.
      std::int32_t& first = row_of_number_[static_cast<std::size_t>(s.number - kLeastRowNumber)];
      bool added = false;
      if (first >= 0 && rows_[static_cast<std::size_t>(first)].key == s.key) {
        r = static_cast<std::size_t>(first);
      } else {
        std::string key(s.key);
        key += '\x1F';
        // For a number not met before, the search is skipped and r becomes rows_.size(), the index
        // of the row about to be added. Only further texts of a known number enter row_index_, so
        // a usual export never fills it.
        auto it = first < 0 ? row_index_.end() : row_index_.find(key);
        added = first < 0 || it == row_index_.end();
        if (added && first >= 0) it = row_index_.emplace(std::move(key), rows_.size()).first;
        r = it != row_index_.end() ? it->second : rows_.size();
      }
      if (added) {
        if (rows_.size() >= static_cast<std::size_t>(dataset::kMaxRows)) {
          throw cmn::place_failure(name_, s.first_line, 1, "more than " + std::to_string(dataset::kMaxRows) + " rows");
        }
        if (first < 0) first = static_cast<std::int32_t>(rows_.size());
        Assembled& a = rows_.emplace_back();
        a.key = s.key;
        a.id = s.id;
        a.id_field = csv::Field{{}, s.first_line, s.id_column, false};
        a.number = s.number;
        // Told once for each row, when it is first met, and not again for its later segments.
        if (check_ != nullptr) check_->take_row_number(a.number, s.first_line);
      }
      current_ = r;
    }
    Assembled& a = rows_[r];
    if (const auto both = a.set & s.set; both.any()) {
      std::size_t first = kMaxColumns;
      for (std::size_t c = 0; c < kMaxColumns; ++c) {
        if (both[c] && (first == kMaxColumns || s.line_of[c] < s.line_of[first])) first = c;
      }
      given_twice(a, first, s.line_of[first], s.variable_column[first]);
    }
    if (s.columns > variables_.size()) {
      variables_.resize(s.columns);
      variable_fields_.resize(s.columns);
    }
    // The first label met for a column counts, and later ones are not compared. The test on whole
    // sets spares most segments the loop.
    if ((s.set & ~labelled_).any()) {
      for (std::size_t c = 0; c < s.columns; ++c) {
        if (!s.set[c] || labelled_[c]) continue;
        variables_[c] = std::string(s.labels[c]);
        variable_fields_[c] = csv::Field{{}, s.line_of[c], s.label_column[c], false};
        labelled_[c] = true;
      }
    }
    if (a.set.none()) {
      // Most rows come whole in one segment: its columns unset hold what a
      // new row's do.
      a.line_of = s.line_of;
      a.row.values = s.values;
      a.row.qualifiers = s.qualifiers;
    } else {
      for (std::size_t c = 0; c < s.columns; ++c) {
        if (!s.set[c]) continue;
        a.line_of[c] = s.line_of[c];
        a.row.values[c] = s.values[c];
        a.row.qualifiers[c] = s.qualifiers[c];
      }
    }
    a.set |= s.set;
    // The two sets have no column in common at this point, so this only adds the segment's missing
    // columns to the row's.
    a.missing = (a.missing & ~s.set) | s.missing;
  }

  LongRows finish(TableSink& sink);

  const LongChoice& choice_;
  const CellReader& cells_;
  DescriptorCheck* check_;
  const std::string& name_;
  std::size_t fields_;
  std::vector<std::string> names_;
  bool own_ = false;
  // Indexes of the fields in a line. For a table of your own the key, label and qualifier indexes
  // are not used; for the program's own export the depth index is not.
  std::size_t key_ = 0, depth_ = 0, variable_ = 0, label_ = 0, value_ = 0, qualifier_ = 0;
  std::optional<std::size_t> id_;
  std::string value_name_;
  std::vector<Assembled> rows_ = reserved_rows();
  // From key, separator and depth to the index in rows_. The program's own export enters only rows
  // whose number was first met with another text.
  std::unordered_map<std::string, std::size_t> row_index_;
  static constexpr std::int32_t kLeastRowNumber = std::numeric_limits<std::int16_t>::min();
  // From row number to the index of the first row with it, -1 for none.
  std::vector<std::int32_t> row_of_number_ = std::vector<std::int32_t>(std::size_t{1} << 16, -1);
  // The row taken last, tried first for the next line or segment. While rows_ is still empty it
  // points at no row, so it is compared with the size before use.
  std::size_t current_ = 0;
  std::vector<std::string> variables_;
  std::vector<csv::Field> variable_fields_;
  std::bitset<kMaxColumns> labelled_;  // own export: the columns whose label is taken
  std::unordered_map<std::string, std::size_t> variable_index_;
  std::size_t last_variable_ = 0;
  // The first empty line met, 0 while there is none.
  long blank_line_ = 0;
};

// Makes the header, completes each row and hands everything to the sink. It runs after the last
// line is taken, when it is known which columns and rows there are.
LongRows LongImporter::finish(TableSink& sink) {
  LongRows out;
  dataset::Header& h = out.header;
  // The views can be set only now: while variables_ was growing, its strings could move and leave
  // them dangling.
  for (std::size_t c = 0; c < variables_.size(); ++c) variable_fields_[c].text = variables_[c];
  if (own_) {
    const Descriptor* d = check_ != nullptr ? &check_->descriptor() : nullptr;
    // The descriptor's number of columns goes before the highest one seen, so a column at the end
    // without a line still counts.
    const std::size_t count = d != nullptr && d->columns ? static_cast<std::size_t>(*d->columns) : variables_.size();
    if (count < variables_.size()) {
      throw cmn::place_failure(name_, variable_fields_[count].line, variable_fields_[count].column,
                               "the column " + std::to_string(count + 1) + " is not one of the " +
                                   std::to_string(count) + " the descriptor " + check_->descriptor_name() +
                                   " describes");
    }
    h.column_count = static_cast<std::int16_t>(count);
    // Rows without a column have no lines; the descriptor keeps each.
    if (count == 0 && d != nullptr && rows_.empty()) {
      for (const KeptRow& k : d->kept) {
        if (!k.identifier) continue;
        Assembled& a = rows_.emplace_back();
        a.number = k.row;
        a.id = std::string(k.identifier->data(), k.identifier->size());
        check_->take_row_number(k.row, 1);
      }
    }
    // A label the descriptor keeps is not encoded from the CSV, so its text there cannot cause a
    // refusal. restore_header() is then called on the header as filled so far.
    std::vector<bool> kept(count, false);
    if (d != nullptr) {
      for (const KeptLabel& l : d->labels) {
        if (l.column >= 1 && static_cast<std::size_t>(l.column) <= count)
          kept[static_cast<std::size_t>(l.column - 1)] = true;
      }
    }
    for (std::size_t c = 0; c < count; ++c) {
      h.labels[c].fill(' ');
      if (c < variables_.size() && variable_fields_[c].line != 0 && !kept[c]) {
        cells_.reading_utf8().encode(at_place_of(variable_fields_[c], cells_.text(variables_[c])), h.labels[c], false,
                                     "label");
      }
    }
    if (check_ != nullptr) check_->restore_header(h);
  } else {
    // The variables' names are read as if they were the columns of a header. Fewer data columns
    // than variables means that one of them had no name.
    const ChosenHeader chosen = read_header(variable_fields_, choice_.labels, nullptr, cells_);
    if (chosen.data.size() != variables_.size()) {
      throw cmn::place_failure(name_, variable_fields_.front().line, variable_fields_.front().column,
                               "a variable without a name");
    }
    h = chosen.header;
    out.warnings = chosen.warnings;
  }
  const std::size_t columns = static_cast<std::size_t>(h.column_count);

  // Each row's identifier, as a table of your own makes it.
  ChosenHeader keys;
  // A header of just two columns, identifier and depth, whose order must match key_fields[0] and
  // key_fields[1] in make().
  keys.names = {id_ ? names_[*id_] : std::string(), own_ ? std::string() : names_[depth_]};
  keys.id = id_ ? std::optional<std::size_t>(0) : std::nullopt;
  keys.position = 1;
  const PlainRows identifiers(keys, cells_, choice_.scale, choice_.scale_given);
  // The rows made side by side, a block at a time, and handed on in order.
  const auto make = [&](std::size_t r, std::vector<csv::Field>& key_fields, RowWarnings& warnings) {
    Assembled& a = rows_[r];
    dataset::Row& row = a.row;
    const KeptRow* kept = own_ && check_ != nullptr ? check_->kept_row(a.number) : nullptr;
    if (own_) {
      if (kept != nullptr && kept->identifier) {
        row.identifier = *kept->identifier;
      } else {
        cells_.encode(at_place_of(a.id_field, a.id), row.identifier, false, "identifier");
      }
      if (kept != nullptr && kept->integers) {
        row.leading_integer = static_cast<std::int16_t>((*kept->integers)[0]);
        row.first_integer = (*kept->integers)[1];
        row.second_integer = (*kept->integers)[2];
      }
    } else {
      key_fields[0] = at_place_of(a.id_field, a.id);
      key_fields[1] = at_place_of(a.depth_field, a.depth);
      RowFacts facts;
      identifiers.make(key_fields, row, facts, warnings);
    }
    for (std::size_t c = 0; c < columns; ++c) {
      std::optional<std::uint32_t> bits;
      if (kept != nullptr) {
        for (const KeptValue& v : kept->values) {
          if (v.column == static_cast<int>(c + 1)) bits = v.bits;
        }
      }
      if (bits) {
        if (a.set[c] && !a.missing[c] && !std::isnan(row.values[c])) {
          throw cmn::place_failure(name_, a.line_of[c], 1,
                                   "the descriptor " + check_->descriptor_name() + " keeps the bits of row " +
                                       std::to_string(a.number) + ", column " + std::to_string(c + 1) +
                                       ", and the CSV has a number there: only a NaN's payload or an empty cell's "
                                       "value is kept");
        }
        // The bits are copied unchanged, so a NaN keeps its payload, which reading a number from
        // text would not give back.
        row.values[c] = std::bit_cast<float>(*bits);
        continue;
      }
      if (a.set[c] && !a.missing[c]) continue;
      const std::optional<MissingValue>& m = cells_.missing();
      if (!m) {
        const std::string where = a.set[c] ? "is empty on line " + std::to_string(a.line_of[c]) : "is given on no line";
        throw cmn::place_failure(name_, a.set[c] ? a.line_of[c] : 1, 1,
                                 "the value of " +
                                     (own_ ? "column " + std::to_string(c + 1) + " of row " + a.key
                                           : "'" + shown(variables_[c]) + "' at the depth " + shown(a.depth) +
                                                 (id_ ? " of '" + shown(a.id) + "'" : std::string())) +
                                     " " + where + ", and no --missing VALUE stands in for it");
      }
      row.values[c] = m->value;
      if (!(a.set[c] && own_ && row.qualifiers[c] != ' ')) row.qualifiers[c] = m->qualifier;
    }
    return plot_position(row.identifier).value_or(0.0f);
  };
  struct Made {
    std::size_t first = 0, count = 0;
    std::vector<float> positions;
    std::string records;  // the rows as data-set records, for a sink that takes them
    RowWarnings warnings;
  };
  struct MakerState {
    // Two places, as make() assigns to indexes 0 and 1 without growing the vector.
    std::vector<csv::Field> key_fields = std::vector<csv::Field>(2);
    std::string scratch;
  };
  // Records are put together on the workers only when the rows go out in table order; a sort must
  // know all the positions before the first row can leave.
  const bool records = sink.takes_records() && !choice_.sort;
  std::vector<std::pair<float, std::size_t>> order;
  std::array<int, kRowWarningKinds> counts{}, shown{};
  std::size_t next = 0;
  sink.header(h);
  const unsigned threads = cmn::worker_count(0, kMostReadThreads);
  cmn::run_ordered<Made>(
      static_cast<std::size_t>(threads) + 2, threads,
      [&](Made& m) {
        // Only this step moves `next` on, so the batches neither overlap nor leave rows out, and
        // an empty batch tells the pipeline that the rows are used up.
        m.first = next;
        m.count = std::min(kRowsMadeTogether, rows_.size() - next);
        next += m.count;
        return m.count == 0 ? cmn::Filled::kEmpty : cmn::Filled::kMore;
      },
      [] { return MakerState{}; },
      [&](Made& m, MakerState& state) {
        // A batch slot is used again, so what it held for earlier rows must go first.
        m.positions.clear();
        m.records.clear();
        m.warnings = RowWarnings{};
        for (std::size_t r = m.first; r < m.first + m.count; ++r) {
          m.positions.push_back(make(r, state.key_fields, m.warnings));
          if (records) append_row_record(m.records, rows_[r].row, static_cast<int>(columns), state.scratch);
        }
      },
      [&](Made& m) {
        // Batches arrive in row order, so the warnings kept are the first of each kind in the
        // whole table. The counts take in the others too, for the closing line on how many more
        // there were.
        for (auto& [kind, text] : m.warnings.shown) {
          if (shown[static_cast<std::size_t>(kind)]++ < kRowWarningsShown) out.warnings.push_back(std::move(text));
        }
        for (std::size_t k = 0; k < counts.size(); ++k) counts[k] += m.warnings.counts[k];
        if (records) {
          sink.records(m.records);
        } else if (choice_.sort) {
          for (std::size_t i = 0; i < m.count; ++i) order.emplace_back(m.positions[i], m.first + i);
        } else {
          for (std::size_t i = 0; i < m.count; ++i) sink.row(rows_[m.first + i].row);
        }
      },
      sink.writes_without_waiting() ? cmn::TakeOn::kWorkers : cmn::TakeOn::kCallingThread);
  for (std::size_t k = 0; k < kRowWarningKinds; ++k) {
    if (counts[k] > kRowWarningsShown) {
      out.warnings.push_back(name_ + ": warning: and " + std::to_string(counts[k] - kRowWarningsShown) +
                             " more rows so");
    }
  }
  if (choice_.sort) {
    // Stable, so rows at equal positions stay in table order: positions 2.5, 1.0, 2.5 give the
    // rows 1, 0, 2. Rows without a position count as 0.
    std::stable_sort(order.begin(), order.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    for (const auto& [position, r] : order) sink.row(rows_[r].row);
  }
  out.rows = static_cast<int>(rows_.size());
  return out;
}

}  // namespace

// The importer lives only for this call, so the references it takes to the arguments stay valid.
// `first` is given up to it.
LongRows import_long(csv::CsvInput& csv, const csv::Dialect& dialect, csv::Records first,
                     const std::vector<csv::Field>& fields, const LongChoice& choice, const CellReader& cells,
                     DescriptorCheck* check, TableSink& sink) {
  return LongImporter(fields, choice, cells, check).run(csv, dialect, std::move(first), sink);
}

// The lengths are compared along with the names, so a header with a column more, a column less or
// another order is not taken for the program's own.
bool is_own_long_header(const std::vector<std::string>& names) {
  return std::equal(names.begin(), names.end(), csv::kLongColumns.begin(), csv::kLongColumns.end()) ||
         std::equal(names.begin(), names.end(), csv::kLongColumnsWithDepth.begin(), csv::kLongColumnsWithDepth.end());
}

}  // namespace cmndata::import
