#include "interchange/import_command.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "common/failure.h"
#include "common/stop_signals.h"
#include "common/ordered_pipeline.h"
#include "common/output_file.h"
#include "common/worker_pool.h"
#include "interchange/csv/csv_scanner.h"
#include "interchange/driver.h"
#include "interchange/float_text.h"
#include "interchange/report.h"
#include "interchange/sidecar/sidecar_reader.h"
#include "interchange/table_files.h"

namespace cmndata {
namespace {

constexpr long kLeastPosition = -999;
constexpr long kMostPosition = 9999;

constexpr OptionSpec kPosition{"position", 0, "COLUMN",
                               "the depth column, written into characters 5 to 8 of\n"
                               "each identifier; --scale F multiplies it first"};
constexpr OptionSpec kScale{"scale", 0, "F", "with --position: what the depth is multiplied by"};
constexpr OptionSpec kId{"id", 0, "COLUMN", "the column whose text makes the identifiers"};
constexpr OptionSpec kMissing{"missing", 0, "V[,Q]", "the value (and qualifier) for an empty or NA cell"};
constexpr const OptionSpec* kOptions[] = {&shared_option::kOutput, &shared_option::kTsv,  &shared_option::kEncoding,
                                          &shared_option::kMeta,   &kPosition,            &kScale,
                                          &kId,                    &kMissing,             &shared_option::kHelp,
                                          &shared_option::kVersion};

// The CSV's records are read, and the rows handed on, in order by the
// calling thread; workers turn chunks of records into rows (the numbers'
// reading is most of an import's work). A refusal is reported for the
// first record that has one, as a reading in one pass would.
constexpr std::size_t kChunkRows = 64;
// Beyond this many threads the calling thread, reading and writing, is the limit.
constexpr unsigned kMostReadThreads = 14;

class Importer {
 public:
  Importer(const ImportOptions& o, TableSink& sink)
      : options_(o), sink_(sink), name_(input_name(o.csv)), csv_(o.csv, name_, o.dialect) {
    if (!o.meta.empty()) sidecar_ = read_sidecar(o.meta);
    page_ = o.encoding_given || !sidecar_ ? o.encoding : sidecar_->encoding;
  }

  void run() {
    std::vector<csv::Field> fields;
    if (!csv_.next(fields)) throw cmn::file_failure(name_, "empty: no header line");
    std::vector<std::string> names;
    for (const csv::Field& f : fields) names.emplace_back(f.text);
    std::vector<std::string_view> views(names.begin(), names.end());
    const bool wide = options_.position.empty() && options_.id.empty() && csv::is_wide_header(views);
    if (!wide && sidecar_) {
      throw cmn::place_failure(name_, 1, 1, "--meta restores an exported CSV, and this header is not the wide layout's");
    }
    // The header's fields, kept while their texts are named in messages.
    header_fields_ = fields;
    header_names_ = std::move(names);
    for (std::size_t i = 0; i < header_fields_.size(); ++i) header_fields_[i].text = header_names_[i];
    wide ? wide_header() : plain_header();
    sink_.header(header_);
    convert_in_parallel(header_fields_.size(), wide);
  }

 private:
  struct Chunk {
    csv::Records records;
    std::vector<TableRow> rows = std::vector<TableRow>(kChunkRows);
    std::size_t count = 0;
    int first_row = 0;
    std::string data_set_records;  // the rows as data-set records, for a sink that takes them
  };

  // What each worker keeps from chunk to chunk.
  struct WorkerState {
    std::vector<csv::Field> fields;
    std::string scratch;
  };

  const SidecarRow* kept_row(int number) const {
    if (!sidecar_) return nullptr;
    const auto& rows = sidecar_->rows;
    const auto it = std::lower_bound(rows.begin(), rows.end(), number,
                                     [](const SidecarRow& r, int n) { return r.row < n; });
    return it != rows.end() && it->row == number ? &*it : nullptr;
  }

  void convert(Chunk& chunk, bool wide, WorkerState& state, std::size_t field_count) const {
    chunk.data_set_records.clear();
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
        throw cmn::place_failure(name_, line, 1,
                                 "a row of " + std::to_string(fields.size()) + " fields, the header has " +
                                     std::to_string(field_count));
      }
      const int number = chunk.first_row + static_cast<int>(i);
      if (number > kMaxRows) throw cmn::place_failure(name_, line, 1, "more than 32767 rows");
      const SidecarRow* kept = kept_row(number);
      TableRow& row = chunk.rows[i];
      row = TableRow{};
      wide ? wide_row(fields, row, kept != nullptr && kept->identifier) : plain_row(fields, row);
      if (kept != nullptr) {
        if (kept->identifier) row.identifier = *kept->identifier;
        for (const SidecarNan& n : kept->nans) {
          if (n.column <= header_.column_count && std::isnan(row.values[static_cast<std::size_t>(n.column - 1)])) {
            row.values[static_cast<std::size_t>(n.column - 1)] = std::bit_cast<float>(n.bits);
          }
        }
      }
      if (takes_records_) append_row_record(chunk.data_set_records, row, header_.column_count, state.scratch);
    }
  }

  void convert_in_parallel(std::size_t field_count, bool wide) {
    takes_records_ = sink_.takes_records();
    const unsigned threads = cmn::worker_count(0, kMostReadThreads);
    int rows = 0;
    cmn::run_ordered<Chunk>(
        static_cast<std::size_t>(threads) + 2, threads,
        [&](Chunk& chunk) {
          const std::size_t n = csv_.next_records(chunk.records, kChunkRows);
          chunk.count = n;
          chunk.first_row = rows + 1;
          rows += static_cast<int>(n);
          return n == 0 ? cmn::Filled::kEmpty : cmn::Filled::kMore;
        },
        [] { return WorkerState{}; },
        [&](Chunk& chunk, WorkerState& state) { convert(chunk, wide, state, field_count); },
        [&](Chunk& chunk) {
          if (takes_records_) {
            sink_.records(chunk.data_set_records);
          } else {
            for (std::size_t i = 0; i < chunk.count; ++i) sink_.row(chunk.rows[i]);
          }
        });
    sink_.finish(sidecar_ ? header_.row_count : static_cast<std::int16_t>(std::min(rows, kMaxRows)));
  }

  // The text in the code page, blank-padded to `size` bytes; refused when it
  // does not fit (or with `cut`, cut to `size`).
  template <std::size_t N>
  void encode(const csv::Field& f, std::array<char, N>& out, bool cut, const char* what) const {
    const cmn::EncodeResult r = cmn::from_utf8(page_, f.text);
    if (r.failure == cmn::EncodeFailure::malformed_utf8) {
      throw cmn::place_failure(name_, f.line, f.column, std::string("the ") + what + " is not UTF-8 text");
    }
    if (r.failure == cmn::EncodeFailure::not_in_code_page) {
      throw cmn::place_failure(name_, f.line, f.column,
                               std::string("the ") + what + " holds a character that " +
                                   std::string(cmn::code_page_name(page_)) + " does not have");
    }
    if (r.bytes.size() > N && !cut) {
      throw cmn::place_failure(name_, f.line, f.column,
                               std::string("the ") + what + " '" + shown(f.text) + "' does not fit in " +
                                   std::to_string(N) + " bytes");
    }
    out.fill(' ');
    std::memcpy(out.data(), r.bytes.data(), std::min(N, r.bytes.size()));
  }

  void check_columns(std::size_t data_columns, std::size_t at) const {
    if (data_columns > static_cast<std::size_t>(kMaxColumns)) {
      throw cmn::place_failure(name_, 1, header_fields_[at].column, "more than 60 data columns");
    }
  }

  void wide_header() {
    const std::size_t first = csv::kWideFixedColumns.size();
    const std::size_t count = (header_fields_.size() - first) / 2;
    if (count > static_cast<std::size_t>(kMaxColumns)) check_columns(count, first + 2 * kMaxColumns);
    header_.column_count = static_cast<std::int16_t>(count);
    std::vector<bool> kept(count, false);
    if (sidecar_) {
      for (const SidecarLabel& l : sidecar_->labels) {
        if (static_cast<std::size_t>(l.column) <= count) kept[static_cast<std::size_t>(l.column - 1)] = true;
      }
    }
    for (std::size_t c = 0; c < count; ++c) {
      if (!kept[c]) encode(header_fields_[first + 2 * c], header_.labels[c], false, "label");
    }
    if (sidecar_) {
      header_.unused = sidecar_->header_unused;
      header_.row_count = static_cast<std::int16_t>(sidecar_->rows_announced);
      for (const SidecarLabel& l : sidecar_->labels) {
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
    throw cmn::place_failure(name_, 1, 1, std::string(option) + " names '" + shown(wanted) +
                                              "', which the header does not have");
  }

  void plain_header() {
    if (!options_.position.empty()) position_ = find_column(options_.position, "--position");
    if (!options_.id.empty()) id_ = find_column(options_.id, "--id");
    for (std::size_t i = 0; i < header_fields_.size(); ++i) {
      if ((position_ && *position_ == i) || (id_ && *id_ == i)) continue;
      data_.push_back(i);
      check_columns(data_.size(), i);
      encode(header_fields_[i], header_.labels[data_.size() - 1], true, "label");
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
    const std::optional<float> v = parse_float(f.text);
    if (!v) {
      throw cmn::place_failure(name_, f.line, f.column, "'" + shown(f.text) + "' is not a number of single precision");
    }
    return *v;
  }

  // `identifier_kept`: the sidecar gives the identifier's bytes.
  void wide_row(const std::vector<csv::Field>& f, TableRow& row, bool identifier_kept) const {
    row.leading_integer = integer<std::int16_t>(f[1], "leading integer");
    if (!identifier_kept) encode(f[2], row.identifier, false, "identifier");
    row.first_integer = integer<std::int32_t>(f[3], "integer_1");
    row.second_integer = integer<std::int32_t>(f[4], "integer_2");
    for (int c = 0; c < header_.column_count; ++c) {
      const csv::Field& v = f[csv::kWideFixedColumns.size() + 2 * static_cast<std::size_t>(c)];
      const csv::Field& q = f[csv::kWideFixedColumns.size() + 2 * static_cast<std::size_t>(c) + 1];
      char stand_in = ' ';
      const bool missing = csv::is_missing(v.text);
      row.values[static_cast<std::size_t>(c)] = value(v, &stand_in);
      char qualifier = ' ';
      if (!q.text.empty()) {
        if (q.text.size() != 1 || !is_qualifier(q.text[0])) {
          throw cmn::place_failure(name_, q.line, q.column,
                                   "the qualifier '" + shown(q.text) + "' is not one of B L N G T H * or empty");
        }
        qualifier = q.text[0];
      } else if (missing) {
        qualifier = stand_in;
      }
      row.qualifiers[static_cast<std::size_t>(c)] = qualifier;
    }
  }

  void plain_row(const std::vector<csv::Field>& f, TableRow& row) const {
    row.identifier.fill(' ');
    if (id_) encode(f[*id_], row.identifier, true, "identifier");
    if (position_) {
      const csv::Field& p = f[*position_];
      const float depth = value(p, nullptr);
      const double scaled = std::nearbyint(static_cast<double>(depth) * options_.scale);
      if (!(scaled >= kLeastPosition && scaled <= kMostPosition)) {
        throw cmn::place_failure(name_, p.line, p.column,
                                 "the position '" + shown(p.text) + "'" + (options_.scale_given ? " scaled" : "") +
                                     " lies outside -999 to 9999");
      }
      char digits[8];
      const int n = std::snprintf(digits, sizeof digits, "%4ld", static_cast<long>(scaled));
      std::memcpy(row.identifier.data() + 4, digits + n - 4, 4);
    }
    for (std::size_t c = 0; c < data_.size(); ++c) {
      char stand_in = ' ';
      row.values[c] = value(f[data_[c]], &stand_in);
      row.qualifiers[c] = stand_in;
    }
  }

  const ImportOptions& options_;
  TableSink& sink_;
  std::string name_;
  csv::CsvInput csv_;
  std::optional<Sidecar> sidecar_;
  cmn::CodePage page_ = cmn::kDefaultCodePage;
  TableHeader header_{};
  std::vector<csv::Field> header_fields_;
  std::vector<std::string> header_names_;
  std::optional<std::size_t> position_, id_;
  std::vector<std::size_t> data_;
  bool takes_records_ = false;
};

MissingValue missing_value(std::string_view text) {
  MissingValue missing;
  std::string_view number = text;
  if (const std::size_t comma = text.find(','); comma != std::string_view::npos) {
    number = text.substr(0, comma);
    const std::string_view q = text.substr(comma + 1);
    if (q.size() != 1 || !is_qualifier(q[0])) {
      throw UsageError("--missing: the qualifier '" + shown(q) + "' is not one of the characters B L N G T H * or a blank");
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
  o.dialect = csv::dialect_for(line.has(shared_option::kTsv));
  if (const auto encoding = line.value(shared_option::kEncoding)) {
    const auto page = cmn::code_page_named(*encoding);
    if (!page) throw UsageError("unknown encoding '" + shown(*encoding) + "' (cp437, cp850 or latin1)");
    o.encoding = *page;
    o.encoding_given = true;
  }
  o.meta = line.value(shared_option::kMeta).value_or("");
  o.position = line.value(kPosition).value_or("");
  o.id = line.value(kId).value_or("");
  if (const auto missing = line.value(kMissing)) o.missing = missing_value(*missing);
  if (const auto scale = line.value(kScale)) {
    if (o.position.empty()) throw UsageError("--scale needs --position");
    o.scale = scale_value(*scale);
    o.scale_given = true;
  }
  if (!o.meta.empty() && !o.position.empty()) {
    throw UsageError("--meta restores an exported data set; it does not go with --position");
  }

  RunPlan plan;
  plan.inputs = {o.csv};
  if (!o.meta.empty()) plan.shared_inputs.push_back(o.meta);
  plan.outputs_of = [&](std::size_t) { return std::vector<std::string>{*output}; };
  return drive(
      plan,
      [&](std::size_t, unsigned) {
        cmn::OutputFile out(*output);
        // An output that cannot be written at an offset (a pipe, a file opened
        // for appending) gets the data set held until its row count is known.
        if (!out.patchable()) out.hold_until_commit();
        DataSetSink sink(out);
        import_csv(o, sink);
        out.commit();
        return cmn::JobOutput{};
      },
      err);
}

}  // namespace

void import_csv(const ImportOptions& options, TableSink& sink) { Importer(options, sink).run(); }

const Subcommand kImportSubcommand{
    "import",
    "cmndata import CSV -o DATASET [--tsv] [--encoding E] [--meta FILE]\n"
    "               [--position COLUMN [--scale F]] [--id COLUMN] [--missing VALUE[,Q]]\n",
    "  import    a CSV back to a data set, or any table of numbers into a new one\n",
    kOptions,
    run,
};

}  // namespace cmndata
