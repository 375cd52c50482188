#include "interchange/import/long_table.h"

#include <algorithm>
#include <bit>
#include <bitset>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <unordered_map>

#include "common/failure.h"
#include "common/ordered_pipeline.h"
#include "common/worker_pool.h"
#include "interchange/csv/csv_dialect.h"
#include "interchange/import/row_rules.h"
#include "interchange/position.h"
#include "interchange/report.h"
#include "interchange/table_options.h"
#include "interchange/text_encoding.h"

namespace cmndata::import {
namespace {

// A long table has a line per value: runs of many lines keep the pipeline's
// cost per run small beside the lines' own.
constexpr std::size_t kLinesPerRun = 4096;
constexpr unsigned kMostReadThreads = 14;
constexpr std::size_t kMaxColumns = dataset::kMaxColumns;

// One line, read on a worker; its texts point into the run's bytes.
// Kept small: a run holds thousands, written once and read once.
struct Line {
  std::string_view key, depth, variable, label, id;
  std::int32_t line = 0;
  std::int32_t id_column = 0, depth_column = 0, variable_column = 0, label_column = 0;
  std::int32_t number = 0, column = 0;  // cmndata's own: the row and column numbers
  float value = 0;
  char qualifier = ' ';
  bool missing = false;
  bool blank = false;

  csv::Field field(std::string_view text, std::int32_t column_of) const { return {text, line, column_of, false}; }
};

struct Run {
  csv::Records records;
  std::vector<Line> lines = std::vector<Line>(kLinesPerRun);
  std::size_t count = 0;
};

struct WorkerState {
  std::vector<csv::Field> fields;
};

// A row as its lines fill it.
struct Assembled {
  std::string key, depth, id;        // as written
  csv::Field depth_field, id_field;  // their places; the texts are the strings above
  dataset::Row row{};
  std::bitset<kMaxColumns> set, missing;
  std::array<std::int32_t, kMaxColumns> line_of{};
  int number = 0;  // the row column of cmndata's own
};

// A field whose text is `text`, at the place of `f`.
csv::Field at_place_of(const csv::Field& f, std::string_view text) { return {text, f.line, f.column, f.quoted}; }

std::size_t find(const std::vector<std::string>& names, const std::string& wanted, const char* option,
                 const std::string& name) {
  if (const auto i = column_named(wanted, names)) return *i;
  throw cmn::place_failure(name, 1, 1,
                           std::string(option) + " names '" + shown(wanted) + "', which is not among the " +
                               std::to_string(names.size()) + " columns: " + names_listed(names));
}

class LongImporter {
 public:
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
      key_ = 0, id_ = 1, variable_ = 3 + past, label_ = 4 + past, value_ = 5 + past, qualifier_ = 6 + past;
    } else {
      if (choice.depth.empty() || choice.variable.empty() || choice.value.empty()) {
        throw UsageError("--layout long needs all of --depth, --variable and --value");
      }
      if (check_ != nullptr) {
        throw cmn::place_failure(name_, 1, 1,
                                 "--meta restores a CSV that cmndata exported, and this header is not the long "
                                 "layout's");
      }
      depth_ = find(names_, choice.depth, "--depth", name_);
      variable_ = find(names_, choice.variable, "--variable", name_);
      value_ = find(names_, choice.value, "--value", name_);
      if (!choice.id.empty()) id_ = find(names_, choice.id, "--id", name_);
      value_name_ = names_[value_];
    }
  }

  LongRows run(csv::CsvInput& csv, const csv::Dialect& dialect, csv::Records first, TableSink& sink) {
    const unsigned threads = cmn::worker_count(0, kMostReadThreads);
    bool first_taken = false;
    cmn::run_ordered<Run>(
        static_cast<std::size_t>(threads) + 2, threads,
        [&](Run& run) {
          bool filled = false;
          if (!first_taken) {
            first_taken = true;
            filled = !first.ends.empty();
            if (filled) run.records = std::move(first);
          }
          if (!filled) csv.next_records(run.records, kLinesPerRun);
          run.count = run.records.ends.size();
          return run.count == 0 ? cmn::Filled::kEmpty : cmn::Filled::kMore;
        },
        [] { return WorkerState{}; }, [&](Run& run, WorkerState& state) { read(run, state, dialect); },
        [&](Run& run) {
          for (std::size_t i = 0; i < run.count; ++i) take(run.lines[i]);
        });
    return finish(sink);
  }

 private:
  void read(Run& run, WorkerState& state, const csv::Dialect& dialect) const {
    std::uint32_t start = 0;
    for (std::size_t i = 0; i < run.count; ++i) {
      Line& l = run.lines[i];
      const std::uint32_t end = run.records.ends[i];
      char* const record = run.records.bytes.data() + start;
      l.line = run.records.lines[i];
      const std::size_t size = csv::without_line_end(record, end - start);
      start = end;
      l.blank = size == 0;
      if (l.blank) continue;
      csv::split_fields(record, size, l.line, dialect, name_, state.fields);
      const std::vector<csv::Field>& f = state.fields;
      if (f.size() != fields_) {
        throw cmn::place_failure(
            name_, l.line, 1,
            "a row of " + std::to_string(f.size()) + " fields, the header has " + std::to_string(fields_));
      }
      l.key = own_ ? f[key_].text : (id_ ? f[*id_].text : std::string_view());
      if (id_) {
        l.id = f[*id_].text;
        l.id_column = static_cast<std::int32_t>(f[*id_].column);
      }
      if (!own_) {
        l.depth = f[depth_].text;
        l.depth_column = static_cast<std::int32_t>(f[depth_].column);
      }
      l.variable = f[variable_].text;
      l.variable_column = static_cast<std::int32_t>(f[variable_].column);
      l.missing = csv::is_missing(f[value_].text);
      if (!l.missing) l.value = cells_.value(f[value_], nullptr, own_ ? std::string_view() : value_name_);
      if (own_) {
        bool blank = false;
        l.qualifier = cells_.qualifier(f[qualifier_], &blank);
        l.label = f[label_].text;
        l.label_column = static_cast<std::int32_t>(f[label_].column);
        l.number = cells_.integer<std::int16_t>(f[key_], "row");
        l.column = cells_.integer<std::int16_t>(f[variable_], "column");
        if (l.column < 1 || l.column > static_cast<int>(kMaxColumns)) {
          throw cmn::place_failure(
              name_, l.line, f[variable_].column,
              "the column " + std::to_string(l.column) + " is not one of 1 to " + std::to_string(kMaxColumns));
        }
      }
    }
  }

  [[noreturn]] void fail(const csv::Field& f, long line, const std::string& what) const {
    throw cmn::place_failure(name_, line, f.column, what);
  }

  std::size_t row_of(const Line& l) {
    if (current_ < rows_.size() && (own_ ? rows_[current_].number == l.number
                                         : rows_[current_].key == l.key && rows_[current_].depth == l.depth)) {
      return current_;
    }
    std::string key(l.key);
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
      a.depth_field = l.field({}, l.depth_column);
      a.id_field = l.field({}, l.id_column);
      if (own_) {
        a.number = l.number;
        if (check_ != nullptr) check_->take_row_number(a.number, l.line);
      }
    }
    current_ = it->second;
    return current_;
  }

  std::size_t column_of(const Line& l) {
    if (own_) {
      const auto i = static_cast<std::size_t>(l.column - 1);
      if (i >= variables_.size()) {
        variables_.resize(i + 1);
        variable_fields_.resize(i + 1);
      }
      if (variable_fields_[i].line == 0) {
        variables_[i] = std::string(l.label);
        variable_fields_[i] = l.field({}, l.label_column);
      }
      return i;
    }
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
    if (a.set[c]) {
      const std::string what = own_ ? "column " + std::to_string(c + 1) + " of row " + a.key
                                    : "'" + shown(variables_[c]) + "' at the depth " + shown(a.depth) +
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

  LongRows finish(TableSink& sink);

  const LongChoice& choice_;
  const CellReader& cells_;
  DescriptorCheck* check_;
  const std::string& name_;
  std::size_t fields_;
  std::vector<std::string> names_;
  bool own_ = false;
  std::size_t key_ = 0, depth_ = 0, variable_ = 0, label_ = 0, value_ = 0, qualifier_ = 0;
  std::optional<std::size_t> id_;
  std::string value_name_;
  std::deque<Assembled> rows_;  // grown without moving the rows made
  std::unordered_map<std::string, std::size_t> row_index_;
  std::size_t current_ = 0;
  std::vector<std::string> variables_;
  std::vector<csv::Field> variable_fields_;
  std::unordered_map<std::string, std::size_t> variable_index_;
  std::size_t last_variable_ = 0;
  long blank_line_ = 0;
};

LongRows LongImporter::finish(TableSink& sink) {
  LongRows out;
  dataset::Header& h = out.header;
  for (std::size_t c = 0; c < variables_.size(); ++c) variable_fields_[c].text = variables_[c];
  if (own_) {
    const Descriptor* d = check_ != nullptr ? &check_->descriptor() : nullptr;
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
  keys.names = {id_ ? names_[*id_] : std::string(), own_ ? std::string() : names_[depth_]};
  keys.id = id_ ? std::optional<std::size_t>(0) : std::nullopt;
  keys.position = 1;
  const PlainRows identifiers(keys, cells_, choice_.scale, choice_.scale_given);
  RowWarnings warnings;
  std::vector<csv::Field> key_fields(2);
  std::vector<std::pair<float, std::size_t>> order;
  for (std::size_t r = 0; r < rows_.size(); ++r) {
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
    order.emplace_back(plot_position(row.identifier).value_or(0.0f), r);
  }
  for (auto& [kind, text] : warnings.shown) out.warnings.push_back(std::move(text));
  for (std::size_t k = 0; k < kRowWarningKinds; ++k) {
    if (warnings.counts[k] > kRowWarningsShown) {
      out.warnings.push_back(name_ + ": warning: and " + std::to_string(warnings.counts[k] - kRowWarningsShown) +
                             " more rows so");
    }
  }
  if (choice_.sort) {
    std::stable_sort(order.begin(), order.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  }
  sink.header(h);
  for (const auto& [position, r] : order) sink.row(rows_[r].row);
  out.rows = static_cast<int>(rows_.size());
  return out;
}

}  // namespace

LongRows import_long(csv::CsvInput& csv, const csv::Dialect& dialect, csv::Records first,
                     const std::vector<csv::Field>& fields, const LongChoice& choice, const CellReader& cells,
                     DescriptorCheck* check, TableSink& sink) {
  return LongImporter(fields, choice, cells, check).run(csv, dialect, std::move(first), sink);
}

bool is_own_long_header(const std::vector<std::string>& names) {
  return std::equal(names.begin(), names.end(), csv::kLongColumns.begin(), csv::kLongColumns.end()) ||
         std::equal(names.begin(), names.end(), csv::kLongColumnsWithDepth.begin(), csv::kLongColumnsWithDepth.end());
}

}  // namespace cmndata::import
