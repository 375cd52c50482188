#include "interchange/import_command.h"

#include <algorithm>
#include <bit>
#include <bitset>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>

#include "common/failure.h"
#include "common/ordered_pipeline.h"
#include "common/output_file.h"
#include "common/stop_signals.h"
#include "common/worker_pool.h"
#include "interchange/csv/csv_scanner.h"
#include "interchange/driver.h"
#include "interchange/float_text.h"
#include "interchange/position.h"
#include "interchange/report.h"
#include "interchange/sidecar/descriptor_reader.h"
#include "interchange/sidecar/descriptor_writer.h"
#include "interchange/table_files.h"
#include "interchange/table_options.h"
#include "interchange/text_encoding.h"
#include "plotter/loaded_data.h"

namespace cmndata {
namespace {

constexpr long kLeastPosition = -999;
constexpr long kMostPosition = 9999;
// Warnings of one kind shown for single rows; the rest are counted.
constexpr int kRowWarningsShown = 5;

constexpr OptionSpec kPosition{"position", 0, "COLUMN",
                               "the depth column, written into characters 5 to 8 of\n"
                               "each identifier; --scale F multiplies it first"};
constexpr OptionSpec kScale{"scale", 0, "F", "with --position: what the depth is multiplied by"};
constexpr OptionSpec kId{"id", 0, "COLUMN", "the column whose text makes the identifiers"};
constexpr OptionSpec kMetaOut{"meta-out", 0, "FILE",
                              "with a table of your own: write FILE, the descriptor\n"
                              "of the new data set, each column titled with the\n"
                              "table's full name for it"};
constexpr OptionSpec kSort{"sort", 0, "", "the rows in the order of their positions"};
constexpr const OptionSpec* kOptions[] = {&shared_option::kOutput,
                                          &shared_option::kTsv,
                                          &table_option::kDelimiter,
                                          &table_option::kDecimal,
                                          &shared_option::kEncoding,
                                          &shared_option::kMeta,
                                          &kMetaOut,
                                          &kPosition,
                                          &kScale,
                                          &kId,
                                          &table_option::kMissing,
                                          &table_option::kColumns,
                                          &kSort,
                                          &shared_option::kHelp,
                                          &shared_option::kVersion};

// The CSV's records are read, and the rows handed on, in order by the
// calling thread; workers turn chunks of records into rows (the numbers'
// reading is most of an import's work). A refusal is reported for the
// first record that has one, as a reading in one pass would.
constexpr std::size_t kChunkRows = 64;
// Beyond this many threads the calling thread, reading and writing, is the limit.
constexpr unsigned kMostReadThreads = 14;

// Bytes a label or identifier may not hold: the plot file would take a
// line end or the end mark inside a text for the end of its line or data.
bool has_line_break(std::string_view bytes) {
  return bytes.find_first_of(std::string_view("\r\n\x1A", 3)) != std::string_view::npos;
}

std::string float_text(float v) {
  char t[kFloatTextMax];
  return std::string(t, write_float(v, t));
}

// Warnings about single rows, a few of each kind shown, the rest counted.
struct RowWarnings {
  std::vector<std::string> shown;
  std::array<int, 3> counts{};  // by kind
};
enum RowWarningKind { kIdentifierCut = 0, kIdOverwritten = 1, kPositionOfRow = 2 };

class Importer {
 public:
  Importer(const ImportOptions& o, TableSink& sink)
      : options_(o), sink_(sink), name_(input_name(o.csv)), csv_(o.csv, name_, o.dialect) {
    if (!o.meta.empty()) descriptor_ = read_descriptor(o.meta);
    page_ = o.encoding_given || !descriptor_ ? o.encoding : descriptor_->code_page;
  }

  std::vector<std::string> run() {
    std::vector<csv::Field> fields;
    if (!csv_.next(fields)) throw cmn::file_failure(name_, "empty: no header line");
    for (const csv::Field& f : fields) header_names_.emplace_back(f.text);
    header_fields_ = fields;
    for (std::size_t i = 0; i < header_fields_.size(); ++i) header_fields_[i].text = header_names_[i];
    const std::vector<std::string_view> views(header_names_.begin(), header_names_.end());
    const bool plain = !options_.position.empty() || !options_.id.empty() || !options_.columns.empty();
    fixed_ = plain ? 0 : csv::wide_fixed_columns(views);
    if (fixed_ == 0 && descriptor_) {
      throw cmn::place_failure(name_, 1, 1,
                               "--meta restores a CSV that cmndata exported, and this header is not the wide "
                               "layout's");
    }
    if (fixed_ != 0 && !options_.meta_out.empty()) {
      throw cmn::place_failure(name_, 1, 1, "--meta-out describes a table of your own; this one cmndata exported");
    }
    fixed_ != 0 ? wide_header() : plain_header();
    if (header_.column_count > cmnplot::kMaxColumns) {
      warn(1, 1,
           std::to_string(header_.column_count) + " data columns: cmnplot draws at most " +
               std::to_string(cmnplot::kMaxColumns) + "; choose them with --columns");
    }
    sink_.header(header_);
    convert_in_parallel();
    return std::move(warnings_);
  }

 private:
  struct Chunk {
    csv::Records records;
    std::vector<dataset::Row> rows = std::vector<dataset::Row>(kChunkRows);
    std::vector<int> numbers = std::vector<int>(kChunkRows);  // the row column's, wide layout
    std::vector<std::optional<float>> positions = std::vector<std::optional<float>>(kChunkRows);
    std::size_t count = 0;
    int first_row = 0;
    std::string data_set_records;  // the rows as data-set records, for a sink that takes them
    RowWarnings warnings;
  };

  // What each worker keeps from chunk to chunk.
  struct WorkerState {
    std::vector<csv::Field> fields;
    std::string scratch;
  };

  void warn(long line, long column, const std::string& what) {
    warnings_.push_back(warning_at(name_, line, column, what));
  }

  const KeptRow* kept_row(int number) const {
    if (!descriptor_) return nullptr;
    const auto& rows = descriptor_->kept;
    const auto it =
        std::lower_bound(rows.begin(), rows.end(), number, [](const KeptRow& r, int n) { return r.row < n; });
    return it != rows.end() && it->row == number ? &*it : nullptr;
  }

  static void row_warning(RowWarnings& w, RowWarningKind kind, std::string text) {
    if (w.counts[kind]++ < kRowWarningsShown) w.shown.push_back(std::move(text));
  }

  void convert(Chunk& chunk, WorkerState& state, std::size_t field_count) const {
    chunk.data_set_records.clear();
    chunk.warnings = RowWarnings{};
    std::uint32_t start = 0;
    for (std::size_t i = 0; i < chunk.count; ++i) {
      const std::uint32_t end = chunk.records.ends[i];
      char* const record = chunk.records.bytes.data() + start;
      const long line = chunk.records.lines[i];
      csv::split_fields(record, csv::without_line_end(record, end - start), line, options_.dialect, name_,
                        state.fields);
      start = end;
      const std::vector<csv::Field>& fields = state.fields;
      if (fields.size() != field_count) {
        throw cmn::place_failure(
            name_, line, 1,
            "a row of " + std::to_string(fields.size()) + " fields, the header has " + std::to_string(field_count));
      }
      const int number = chunk.first_row + static_cast<int>(i);
      if (number > kMaxRows)
        throw cmn::place_failure(name_, line, 1, "more than " + std::to_string(kMaxRows) + " rows");
      dataset::Row& row = chunk.rows[i];
      row = dataset::Row{};
      if (fixed_ != 0) {
        chunk.numbers[i] = wide_row(fields, row);
      } else {
        plain_row(fields, row, chunk.warnings);
      }
      chunk.positions[i] = plot_position(row.identifier);
      if (takes_records_ && !options_.sort) {
        append_row_record(chunk.data_set_records, row, header_.column_count, state.scratch);
      }
    }
  }

  void convert_in_parallel() {
    takes_records_ = sink_.takes_records();
    const unsigned threads = cmn::worker_count(0, kMostReadThreads);
    const std::size_t field_count = header_fields_.size();
    int rows = 0;
    std::bitset<kMaxRows + 1> numbers_seen;
    PositionOrder order;
    long turn_line = 0;
    std::array<int, 3> row_warning_counts{};
    // With --sort the rows wait, with their positions, until all are read.
    std::vector<std::pair<float, dataset::Row>> held;
    cmn::run_ordered<Chunk>(
        static_cast<std::size_t>(threads) + 2, threads,
        [&](Chunk& chunk) {
          const std::size_t n = csv_.next_records(chunk.records, kChunkRows);
          chunk.count = n;
          chunk.first_row = rows + 1;
          rows += static_cast<int>(n);
          return n == 0 ? cmn::Filled::kEmpty : cmn::Filled::kMore;
        },
        [] { return WorkerState{}; }, [&](Chunk& chunk, WorkerState& state) { convert(chunk, state, field_count); },
        [&](Chunk& chunk) {
          for (std::string& w : chunk.warnings.shown) warnings_.push_back(std::move(w));
          for (std::size_t k = 0; k < row_warning_counts.size(); ++k) row_warning_counts[k] += chunk.warnings.counts[k];
          for (std::size_t i = 0; i < chunk.count; ++i) {
            if (fixed_ != 0) check_row_number(chunk.numbers[i], chunk.records.lines[i], numbers_seen);
            const std::optional<float>& p = chunk.positions[i];
            if (p && order.turns_back_at(*p)) turn_line = chunk.records.lines[i];
          }
          if (options_.sort) {
            for (std::size_t i = 0; i < chunk.count; ++i) {
              held.emplace_back(chunk.positions[i].value_or(0.0f), chunk.rows[i]);
            }
          } else if (takes_records_) {
            sink_.records(chunk.data_set_records);
          } else {
            for (std::size_t i = 0; i < chunk.count; ++i) sink_.row(chunk.rows[i]);
          }
        });
    for (std::size_t k = 0; k < row_warning_counts.size(); ++k) {
      if (row_warning_counts[k] > kRowWarningsShown) {
        warnings_.push_back(name_ + ": warning: and " + std::to_string(row_warning_counts[k] - kRowWarningsShown) +
                            " more rows so");
      }
    }
    if (options_.sort) {
      std::stable_sort(held.begin(), held.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      for (const auto& [position, row] : held) sink_.row(row);
    } else if (turn_line != 0) {
      warn(turn_line, 1, "the positions turn back here " + order.warning());
    }
    if (rows > cmnplot::kMaxRows) {
      warn(1, 1, std::to_string(rows) + " rows: cmnplot draws at most " + std::to_string(cmnplot::kMaxRows));
    }
    std::int16_t announced = static_cast<std::int16_t>(std::min(rows, kMaxRows));
    if (descriptor_) {
      check_against_descriptor(rows, numbers_seen);
      announced = static_cast<std::int16_t>(descriptor_->rows_announced);
    }
    sink_.finish(announced);
  }

  void check_row_number(int number, long line, std::bitset<kMaxRows + 1>& seen) const {
    if (!descriptor_) return;
    const int most = descriptor_->rows.value_or(kMaxRows);
    if (number < 1 || number > most) {
      throw cmn::place_failure(name_, line, 1,
                               "row " + std::to_string(number) + " is not a row of the table the descriptor " +
                                   meta_name() + " describes (rows 1 to " + std::to_string(most) + ")");
    }
    if (seen[static_cast<std::size_t>(number)]) {
      throw cmn::place_failure(name_, line, 1, "row " + std::to_string(number) + " comes twice");
    }
    seen[static_cast<std::size_t>(number)] = true;
  }

  std::string meta_name() const { return options_.meta; }

  void check_against_descriptor(int rows, const std::bitset<kMaxRows + 1>& seen) const {
    const Descriptor& d = *descriptor_;
    if (d.rows && rows != *d.rows) {
      throw cmn::file_failure(name_, "the descriptor " + meta_name() + " was written with " + std::to_string(*d.rows) +
                                         " rows, and the CSV holds " + std::to_string(rows) +
                                         ": a row was added or taken out since");
    }
    if (rows > std::max(d.rows_announced, 0)) {
      throw cmn::file_failure(name_, "the descriptor " + meta_name() + " announces " +
                                         std::to_string(d.rows_announced) + " rows, and the CSV holds " +
                                         std::to_string(rows));
    }
    for (const KeptRow& k : d.kept) {
      if (!seen[static_cast<std::size_t>(k.row)]) {
        throw cmn::file_failure(name_, "the descriptor " + meta_name() + " keeps bytes of row " +
                                           std::to_string(k.row) + ", which the CSV does not hold");
      }
    }
  }

  // The text in the code page, blank-padded to `size` bytes; refused when it
  // does not fit, unless `cut`, when it is cut (and `cut_to` tells).
  template <std::size_t N>
  bool encode(const csv::Field& f, std::array<char, N>& out, bool cut, const char* what) const {
    const cmn::EncodeResult r = cmn::from_utf8(page_, f.text);
    if (r.failure == cmn::EncodeFailure::malformed_utf8) {
      throw cmn::place_failure(name_, f.line, f.column, std::string("the ") + what + " is not UTF-8 text");
    }
    if (r.failure == cmn::EncodeFailure::not_in_code_page) {
      throw cmn::place_failure(name_, f.line, f.column,
                               std::string("the ") + what + " holds a character that " +
                                   std::string(cmn::code_page_name(page_)) + " does not have");
    }
    if (has_line_break(r.bytes)) {
      throw cmn::place_failure(name_, f.line, f.column,
                               std::string("the ") + what + " '" + shown(f.text) +
                                   "' holds a line end or the byte 1A, which would end its line in the plot file");
    }
    if (r.bytes.size() > N && !cut) {
      throw cmn::place_failure(
          name_, f.line, f.column,
          std::string("the ") + what + " '" + shown(f.text) + "' does not fit in " + std::to_string(N) + " bytes");
    }
    out.fill(' ');
    std::memcpy(out.data(), r.bytes.data(), std::min(N, r.bytes.size()));
    return r.bytes.size() > N;
  }

  void check_columns(std::size_t data_columns, long column) const {
    if (data_columns > static_cast<std::size_t>(kMaxColumns)) {
      throw cmn::place_failure(name_, 1, column,
                               "more than " + std::to_string(kMaxColumns) +
                                   " data columns, the most a data set holds; choose them with --columns");
    }
  }

  void wide_header() {
    const std::size_t count = (header_fields_.size() - fixed_) / 2;
    if (count > static_cast<std::size_t>(kMaxColumns))
      check_columns(count, header_fields_[fixed_ + 2 * kMaxColumns].column);
    header_.column_count = static_cast<std::int16_t>(count);
    // The header must be the one the descriptor was written with.
    if (descriptor_ && !descriptor_->field_names.empty()) {
      const std::vector<std::string>& described = descriptor_->field_names;
      for (std::size_t i = 0; i < std::max(header_names_.size(), described.size()); ++i) {
        if (i < header_names_.size() && i < described.size() && described[i] == header_names_[i]) continue;
        const long column = i < header_fields_.size() ? header_fields_[i].column : header_fields_.back().column;
        throw cmn::place_failure(name_, 1, column,
                                 i < header_names_.size()
                                     ? "the column '" + shown(header_names_[i]) + "' is not the one the descriptor " +
                                           meta_name() + " describes there"
                                     : "the header lacks the column '" + shown(described[i]) +
                                           "' that the descriptor " + meta_name() + " describes");
      }
    }
    std::vector<bool> kept(count, false);
    if (descriptor_) {
      for (const KeptLabel& l : descriptor_->labels) {
        if (static_cast<std::size_t>(l.column) <= count) kept[static_cast<std::size_t>(l.column - 1)] = true;
      }
    }
    for (std::size_t c = 0; c < count; ++c) {
      if (!kept[c]) encode(header_fields_[fixed_ + 2 * c], header_.labels[c], false, "label");
    }
    if (descriptor_) {
      header_.unused = descriptor_->header_unused;
      header_.row_count = static_cast<std::int16_t>(descriptor_->rows_announced);
      for (const KeptLabel& l : descriptor_->labels) {
        if (l.column <= header_.column_count) header_.labels[static_cast<std::size_t>(l.column - 1)] = l.bytes;
      }
    }
  }

  std::size_t find_column(const std::string& wanted, const char* option) const {
    for (std::size_t i = 0; i < header_names_.size(); ++i) {
      if (header_names_[i] == wanted) return i;
    }
    std::size_t n = 0;
    const auto r = std::from_chars(wanted.data(), wanted.data() + wanted.size(), n);
    if (r.ec == std::errc() && r.ptr == wanted.data() + wanted.size() && n >= 1 && n <= header_names_.size()) {
      return n - 1;
    }
    throw cmn::place_failure(name_, 1, 1,
                             std::string(option) + " names '" + shown(wanted) + "', which is not among the " +
                                 std::to_string(header_names_.size()) + " columns: " + names_listed(header_names_));
  }

  void plain_header() {
    if (!options_.position.empty()) position_ = find_column(options_.position, "--position");
    if (!options_.id.empty()) id_ = find_column(options_.id, "--id");
    std::vector<ChosenColumn> chosen;
    if (!options_.columns.empty()) {
      try {
        chosen = choose_columns(options_.columns, header_names_, true);
      } catch (const UsageError& e) {
        throw cmn::place_failure(name_, 1, 1, e.what());
      }
    } else {
      for (std::size_t i = 0; i < header_names_.size(); ++i) {
        if ((position_ && *position_ == i) || (id_ && *id_ == i)) continue;
        // R's write.csv puts the row names first, under an empty name.
        if (i == 0 && header_names_[i].empty()) {
          warn(1, 1, "the first column has no name, as R writes its row names: it is left out");
          continue;
        }
        chosen.push_back({i, std::nullopt});
      }
    }
    for (const ChosenColumn& c : chosen) {
      if ((position_ && *position_ == c.index) || (id_ && *id_ == c.index)) {
        throw cmn::place_failure(
            name_, 1, header_fields_[c.index].column,
            "--columns takes '" + shown(header_names_[c.index]) + "', the column of --position or --id");
      }
      data_.push_back(c.index);
      check_columns(data_.size(), header_fields_[c.index].column);
      csv::Field f = header_fields_[c.index];
      if (c.label) f.text = *c.label;
      Label& label = header_.labels[data_.size() - 1];
      if (encode(f, label, true, "label")) {
        warn(1, f.column,
             "the label '" + shown(f.text) + "' is cut to its first 8 bytes, '" +
                 shown(std::string(label.data(), label.size())) + "'");
      }
    }
    // Two columns under one label could not be told apart in the drawing.
    for (std::size_t a = 0; a < data_.size(); ++a) {
      for (std::size_t b = a + 1; b < data_.size(); ++b) {
        if (header_.labels[a] == header_.labels[b]) {
          const std::string label = std::string(trim_trailing_blanks(std::string_view(header_.labels[a].data(), 8)));
          throw cmn::place_failure(name_, 1, header_fields_[data_[b]].column,
                                   "the columns '" + shown(header_names_[data_[a]]) + "' and '" +
                                       shown(header_names_[data_[b]]) + "' would both be labelled '" + shown(label) +
                                       "'; rename one: --columns '" + shown(header_names_[data_[b]]) +
                                       "=NEWNAME' (8 characters at most)");
        }
      }
    }
    header_.column_count = static_cast<std::int16_t>(data_.size());
  }

  template <typename Int>
  Int integer(const csv::Field& f, const char* what) const {
    Int v = 0;
    const auto r = std::from_chars(f.text.data(), f.text.data() + f.text.size(), v);
    if (f.text.empty() || r.ec != std::errc() || r.ptr != f.text.data() + f.text.size()) {
      throw cmn::place_failure(name_, f.line, f.column,
                               std::string("the ") + what + " '" + shown(f.text) + "' is not a whole number from " +
                                   std::to_string(std::numeric_limits<Int>::min()) + " to " +
                                   std::to_string(std::numeric_limits<Int>::max()));
    }
    return v;
  }

  // A number in the dialect's decimal mark.
  std::optional<float> number(std::string_view text) const {
    if (options_.dialect.decimal == '.') return parse_float(text);
    if (text.find('.') != std::string_view::npos) return std::nullopt;
    std::string t(text);
    std::replace(t.begin(), t.end(), options_.dialect.decimal, '.');
    return parse_float(t);
  }

  // A value, or the stand-in for an empty or NA cell; `qualifier` gets the
  // stand-in's qualifier.
  float value(const csv::Field& f, char* qualifier) const {
    if (csv::is_missing(f.text)) {
      if (!options_.missing) {
        throw cmn::place_failure(name_, f.line, f.column,
                                 std::string(f.text.empty() ? "an empty cell" : "an NA cell") +
                                     " and no --missing VALUE to stand in for it");
      }
      if (qualifier != nullptr) *qualifier = options_.missing->qualifier;
      return options_.missing->value;
    }
    const std::optional<float> v = number(f.text);
    if (!v) {
      throw cmn::place_failure(name_, f.line, f.column,
                               "'" + shown(f.text) + "' is not a number of single precision" +
                                   (options_.dialect.decimal == ',' ? " with a decimal comma" : ""));
    }
    return *v;
  }

  // Returns the row's number from its row column.
  int wide_row(const std::vector<csv::Field>& f, dataset::Row& row) const {
    const int number = integer<std::int16_t>(f[0], "row");
    const KeptRow* kept = kept_row(number);
    row.leading_integer = integer<std::int16_t>(f[1], "leading integer");
    if (kept != nullptr && kept->identifier) {
      // The identifier's text must be the one its bytes give: the row is the one the descriptor keeps.
      const std::string expected = ByteDecoder(page_).decode(
          trim_trailing_blanks(std::string_view(kept->identifier->data(), kept->identifier->size())));
      if (expected != f[2].text) {
        throw cmn::place_failure(name_, f[2].line, f[2].column,
                                 "row " + std::to_string(number) + "'s identifier '" + shown(f[2].text) +
                                     "' is not the one the descriptor " + meta_name() + " keeps for it, '" +
                                     shown(expected) + "'");
      }
      row.identifier = *kept->identifier;
    } else {
      encode(f[2], row.identifier, false, "identifier");
    }
    std::size_t at = 3;
    if (fixed_ == csv::kWideFixedColumns.size()) {
      check_position(f[at], row.identifier);
      ++at;
    }
    row.first_integer = integer<std::int32_t>(f[at], "integer_1");
    row.second_integer = integer<std::int32_t>(f[at + 1], "integer_2");
    for (int c = 0; c < header_.column_count; ++c) {
      const csv::Field& v = f[fixed_ + 2 * static_cast<std::size_t>(c)];
      const csv::Field& q = f[fixed_ + 2 * static_cast<std::size_t>(c) + 1];
      const std::optional<std::uint32_t> kept_bits = kept_value(kept, c + 1);
      char stand_in = ' ';
      const bool missing = csv::is_missing(v.text);
      if (kept_bits && missing) {
        row.values[static_cast<std::size_t>(c)] = std::bit_cast<float>(*kept_bits);
      } else {
        row.values[static_cast<std::size_t>(c)] = value(v, &stand_in);
        if (kept_bits) {
          const float found = row.values[static_cast<std::size_t>(c)];
          const std::uint32_t bits = *kept_bits;
          const bool payload =
              (bits & 0x7F800000u) == 0x7F800000u && (bits & 0x007FFFFFu) != 0 && bits != kPlainNanBits;
          if (!std::isnan(found) || !payload) {
            throw cmn::place_failure(name_, v.line, v.column,
                                     "the descriptor " + meta_name() + " keeps the bits " + hex_bits(bits) +
                                         " of row " + std::to_string(number) + ", column " + std::to_string(c + 1) +
                                         ", and the CSV has '" + shown(v.text) +
                                         "' there: only a NaN's payload or an empty cell's value is kept");
          }
          row.values[static_cast<std::size_t>(c)] = std::bit_cast<float>(bits);
        }
      }
      char qualifier = ' ';
      // R writes NA for a blank it read as missing.
      if (!q.text.empty() && q.text != csv::kNotAvailable) {
        if (!dataset::qualifier_named(q.text)) {
          throw cmn::place_failure(name_, q.line, q.column,
                                   "the qualifier '" + shown(q.text) + "' is not one of B L N G T H *, NA or empty");
        }
        qualifier = q.text[0];
      } else if (missing && !kept_bits) {
        qualifier = stand_in;
      }
      row.qualifiers[static_cast<std::size_t>(c)] = qualifier;
    }
    return number;
  }

  static std::string hex_bits(std::uint32_t bits) {
    char b[16];
    std::snprintf(b, sizeof b, "%08x", bits);
    return b;
  }

  static std::optional<std::uint32_t> kept_value(const KeptRow* kept, int column) {
    if (kept == nullptr) return std::nullopt;
    for (const KeptValue& v : kept->values) {
      if (v.column == column) return v.bits;
    }
    return std::nullopt;
  }

  // The position a cmndata table carries must be the identifier's: a reader
  // that took the identifier for a number gives it back changed.
  void check_position(const csv::Field& p, const dataset::Identifier& identifier) const {
    if (p.text.empty()) return;
    const std::optional<float> given = number(p.text);
    const std::optional<float> found = plot_position(identifier);
    if (given && found && *given == *found) return;
    throw cmn::place_failure(
        name_, p.line, p.column,
        "the position " + shown(p.text) + " does not agree with the identifier, whose characters 5 to 8 give " +
            (found ? float_text(*found) : std::string("none")) +
            ": the identifier was most likely read as a number and written back changed; read it as text "
            "(pandas: dtype={\"identifier\": str}; R: colClasses = c(identifier = \"character\"))");
  }

  void plain_row(const std::vector<csv::Field>& f, dataset::Row& row, RowWarnings& warnings) const {
    row.identifier.fill(' ');
    if (id_) {
      const csv::Field& id = f[*id_];
      if (encode(id, row.identifier, true, "identifier")) {
        row_warning(warnings, kIdentifierCut,
                    warning_at(name_, id.line, id.column,
                               "the identifier '" + shown(id.text) + "' is cut to its first 16 bytes"));
      }
    }
    if (position_) {
      const csv::Field& p = f[*position_];
      const float depth = value(p, nullptr);
      const double scaled = std::nearbyint(static_cast<double>(depth) * options_.scale);
      if (!(scaled >= kLeastPosition && scaled <= kMostPosition)) {
        throw cmn::place_failure(name_, p.line, p.column,
                                 "the position '" + shown(p.text) + "'" + (options_.scale_given ? " scaled" : "") +
                                     " lies outside " + std::to_string(kLeastPosition) + " to " +
                                     std::to_string(kMostPosition));
      }
      char digits[8];
      const int n = std::snprintf(digits, sizeof digits, "%4ld", static_cast<long>(scaled));
      if (id_ && std::string_view(row.identifier.data() + 4, 4) != "    ") {
        const csv::Field& id = f[*id_];
        row_warning(warnings, kIdOverwritten,
                    warning_at(name_, id.line, id.column,
                               "characters 5 to 8 of the identifier '" + shown(id.text) +
                                   "' are overwritten by the position, where cmnplot reads it"));
      }
      std::memcpy(row.identifier.data() + 4, digits + n - 4, 4);
    }
    for (std::size_t c = 0; c < data_.size(); ++c) {
      char stand_in = ' ';
      row.values[c] = value(f[data_[c]], &stand_in);
      row.qualifiers[c] = stand_in;
    }
  }

 public:
  // The descriptor of the new data set, for --meta-out.
  DescribedCsv described() const {
    DescribedCsv d;
    d.csv_path = options_.csv;
    d.dialect = options_.dialect;
    d.layout = "table";
    for (std::size_t i = 0; i < header_names_.size(); ++i) {
      DescribedField field;
      field.name = header_names_[i];
      field.type = (position_ && *position_ == i) ? FieldType::number
                   : (id_ && *id_ == i)           ? FieldType::text
                                                  : FieldType::number;
      for (std::size_t c = 0; c < data_.size(); ++c) {
        if (data_[c] == i) {
          field.title = std::string(trim_trailing_blanks(std::string_view(header_.labels[c].data(), 8)));
        }
      }
      d.fields.push_back(std::move(field));
    }
    return d;
  }
  const TableHeader& header() const { return header_; }

 private:
  const ImportOptions& options_;
  TableSink& sink_;
  std::string name_;
  csv::CsvInput csv_;
  std::optional<Descriptor> descriptor_;
  cmn::CodePage page_ = cmn::kDefaultCodePage;
  TableHeader header_{};
  std::size_t fixed_ = 0;  // the wide layout's fixed columns; 0 for a table of your own
  std::vector<csv::Field> header_fields_;
  std::vector<std::string> header_names_;
  std::optional<std::size_t> position_, id_;
  std::vector<std::size_t> data_;
  bool takes_records_ = false;
  std::vector<std::string> warnings_;
};

MissingValue missing_value(std::string_view text) {
  MissingValue missing;
  std::string_view number = text;
  if (const std::size_t comma = text.find(','); comma != std::string_view::npos) {
    number = text.substr(0, comma);
    const std::string_view q = text.substr(comma + 1);
    if (!dataset::qualifier_named(q)) {
      throw UsageError("--missing: the qualifier '" + shown(q) +
                       "' is not one of the characters B L N G T H * or a blank");
    }
    missing.qualifier = q[0];
  }
  const std::optional<float> value = parse_float(number);
  if (!value) throw UsageError("--missing: '" + shown(number) + "' is not a single-precision number");
  missing.value = *value;
  return missing;
}

double scale_value(std::string_view text) {
  double v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(v) || v == 0) {
    throw UsageError("--scale needs a finite number other than 0, not '" + shown(text) + "'");
  }
  return v;
}

int run(const ParsedOptions& line, std::ostream& err) {
  ImportOptions o;
  if (line.operands().empty()) throw UsageError("import needs the CSV to read");
  if (line.operands().size() > 1) throw UsageError("more than one input: '" + shown(line.operands()[1]) + "'");
  o.csv = line.operands().front();
  const std::optional<std::string> output = line.value(shared_option::kOutput);
  if (!output) throw UsageError("import needs -o DATASET");
  o.dialect = dialect_of(line);
  if (const auto page = code_page_of(line)) {
    o.encoding = *page;
    o.encoding_given = true;
  }
  o.meta = line.value(shared_option::kMeta).value_or("");
  o.meta_out = line.value(kMetaOut).value_or("");
  o.position = line.value(kPosition).value_or("");
  o.id = line.value(kId).value_or("");
  o.columns = line.value(table_option::kColumns).value_or("");
  o.sort = line.has(kSort);
  if (const auto missing = line.value(table_option::kMissing)) o.missing = missing_value(*missing);
  if (const auto scale = line.value(kScale)) {
    if (o.position.empty()) throw UsageError("--scale needs --position");
    o.scale = scale_value(*scale);
    o.scale_given = true;
  }
  if (!o.meta.empty() && (!o.position.empty() || !o.id.empty() || !o.columns.empty())) {
    throw UsageError("--meta restores an exported data set; it does not go with --position, --id or --columns");
  }
  if (!o.meta.empty() && !o.meta_out.empty()) throw UsageError("--meta and --meta-out do not go together");

  RunPlan plan;
  plan.inputs = std::span(&o.csv, 1);
  if (!o.meta.empty()) plan.shared_inputs.push_back(o.meta);
  plan.outputs_of = [&](std::size_t) {
    std::vector<std::string> outputs{*output};
    if (!o.meta_out.empty()) outputs.push_back(o.meta_out);
    return outputs;
  };
  return drive(
      plan,
      [&](std::size_t, unsigned) {
        cmn::OutputFile out(*output);
        // An output that cannot be written at an offset (a pipe, a file opened
        // for appending) gets the data set held until its row count is known.
        if (!out.patchable()) out.hold_until_commit();
        DataSetSink sink(out);
        Importer importer(o, sink);
        cmn::JobOutput result;
        result.notes = importer.run();
        if (!o.meta_out.empty()) {
          Descriptor d;
          d.code_page = o.encoding;
          d.rows_announced = importer.header().row_count;
          write_descriptor(o.meta_out, importer.described(), d);
        }
        out.commit();
        return result;
      },
      err);
}

}  // namespace

std::vector<std::string> import_csv(const ImportOptions& options, TableSink& sink) {
  return Importer(options, sink).run();
}

const Subcommand kImportSubcommand{
    "import",
    "cmndata import CSV -o DATASET [--tsv | --delimiter C] [--decimal C] [--encoding E]\n"
    "               [--meta FILE] [--sort]\n"
    "cmndata import TABLE -o DATASET [--position COLUMN [--scale F]] [--id COLUMN]\n"
    "               [--columns LIST] [--missing VALUE[,Q]] [--meta-out FILE] [--sort] ...\n",
    "  import    a CSV back to a data set, or any table of numbers into a new one\n",
    kOptions,
    run,
};

}  // namespace cmndata
