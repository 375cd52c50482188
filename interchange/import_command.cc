#include "interchange/import_command.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ostream>
#include <thread>

#include "common/interruptible_io.h"
#include "common/stop_signals.h"
#include "interchange/csv_reader.h"
#include "interchange/data_set_file.h"
#include "interchange/failure.h"
#include "interchange/float_text.h"
#include "interchange/ordered_pipeline.h"
#include "interchange/output_file.h"
#include "interchange/sidecar_reader.h"
#include "interchange/wide_layout.h"

namespace cmndata {
namespace {

constexpr long kLeastPosition = -999;
constexpr long kMostPosition = 9999;

std::string input_name(const std::string& path) { return path == "-" ? "standard input" : path; }

bool is_missing(const std::string& cell) { return cell.empty() || (cell.size() == 2 && cell[0] == 'N' && cell[1] == 'A'); }

// Cuts the CSV after its header into runs of whole records, without taking
// their fields apart: only line ends outside double quotes end a record.
// What each run holds is then read by a worker.
class RecordChunker {
 public:
  RecordChunker(CsvReader& after_header, const std::string& name)
      : fd_(after_header.fd()), name_(name), data_(after_header.take_buffered()), ended_(after_header.ended()),
        line_(after_header.line()) {}

  // Up to `wanted` records into `out`; returns how many (a last record
  // without its line end counts), 0 at the end. `first_line` gets the line
  // the run begins on.
  std::size_t next(std::string& out, std::size_t wanted, long& first_line) {
    out.clear();
    first_line = line_;
    std::size_t records = 0;
    for (;;) {
      if (at_ == data_.size() && !refill()) break;
      const char* const begin = data_.data() + at_;
      const char* const end = data_.data() + data_.size();
      const char* p = begin;
      bool cut = false;
      while (p < end) {
        if (in_quote_) {
          const char* q = static_cast<const char*>(std::memchr(p, '"', static_cast<std::size_t>(end - p)));
          const char* stop = q != nullptr ? q : end;
          line_ += std::count(p, stop, '\n');
          if (q == nullptr) {
            p = end;
            break;
          }
          p = q + 1;
          in_quote_ = false;  // a doubled quote opens again at once
          continue;
        }
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        const char* stop = nl != nullptr ? nl : end;
        const char* q = static_cast<const char*>(std::memchr(p, '"', static_cast<std::size_t>(stop - p)));
        if (q != nullptr) {
          p = q + 1;
          in_quote_ = true;
          continue;
        }
        if (nl == nullptr) {
          p = end;
          break;
        }
        p = nl + 1;
        ++line_;
        if (++records == wanted) {
          cut = true;
          break;
        }
      }
      out.append(begin, static_cast<std::size_t>(p - begin));
      at_ += static_cast<std::size_t>(p - begin);
      if (cut) return records;
    }
    if (!out.empty() && (out.back() != '\n' || in_quote_)) ++records;
    return records;
  }

 private:
  bool refill() {
    data_.clear();
    at_ = 0;
    if (ended_) return false;
    data_.resize(1 << 16);
    const cmn::IoResult r = cmn::read_some(fd_, data_.data(), data_.size());
    if (r.stopped()) throw Stopped();
    if (r.error != 0) throw file_failure(name_, std::strerror(r.error));
    data_.resize(r.bytes);
    if (r.bytes == 0) ended_ = true;
    return r.bytes > 0;
  }

  int fd_;
  const std::string& name_;
  std::string data_;
  std::size_t at_ = 0;
  bool ended_;
  long line_;
  bool in_quote_ = false;
};

class Importer {
 public:
  Importer(const ImportOptions& o, TableSink& sink)
      : options_(o), sink_(sink), name_(input_name(o.csv)), csv_(o.csv, name_, o.tsv ? '\t' : ',') {
    if (!o.meta.empty()) sidecar_ = read_sidecar(o.meta);
    page_ = o.encoding_given || !sidecar_ ? o.encoding : sidecar_->encoding;
  }

  void run() {
    std::vector<CsvField> names;
    if (!csv_.next(names)) throw file_failure(name_, "empty: no header line");
    const bool wide = options_.position.empty() && options_.id.empty() && is_wide(names);
    if (!wide && sidecar_) {
      throw place_failure(name_, 1, 1, "--meta restores an exported CSV, and this header is not the wide layout's");
    }
    wide ? wide_header(names) : plain_header(names);
    sink_.header(header_);
    convert_in_parallel(names.size(), wide);
  }

 private:
  // The CSV's records are read, and the rows handed on, in order by the
  // calling thread; workers turn chunks of records into rows (the numbers'
  // reading is most of an import's work). A refusal is reported for the
  // first record that has one, as a reading in one pass would.
  static constexpr std::size_t kChunkRows = 64;
  static constexpr unsigned kMostWorkers = 14;

  struct Chunk {
    std::string bytes;  // whole records
    long first_line = 0;
    std::vector<TableRow> rows = std::vector<TableRow>(kChunkRows);
    std::size_t count = 0;
    int first_row = 0;
    std::string records;  // the rows as data-set records, for a sink that takes them
  };

  // What each worker reads a chunk with, kept from chunk to chunk.
  struct WorkerState {
    explicit WorkerState(const std::string& name, char separator)
        : reader(CsvReader::InMemory{}, std::string(), name, separator) {}
    CsvReader reader;
    std::vector<CsvField> fields;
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
    state.reader.reset(chunk.bytes, chunk.first_line);
    chunk.records.clear();
    for (std::size_t i = 0; i < chunk.count; ++i) {
      if (!state.reader.next(state.fields)) {
        throw place_failure(name_, state.reader.line(), 1, "a record is malformed");
      }
      const std::vector<CsvField>& fields = state.fields;
      const long line = state.reader.record_line();
      if (fields.size() != field_count) {
        throw place_failure(name_, line, 1,
                            "a row of " + std::to_string(fields.size()) + " fields, the header has " +
                                std::to_string(field_count));
      }
      const int number = chunk.first_row + static_cast<int>(i);
      if (number > kMaxRows) throw place_failure(name_, line, 1, "more than 32767 rows");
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
      if (records_) append_row_record(chunk.records, row, header_.column_count, state.scratch);
    }
  }

  void convert_in_parallel(std::size_t field_count, bool wide) {
    records_ = sink_.takes_records();
    const unsigned workers = std::max(1u, std::min(kMostWorkers, std::thread::hardware_concurrency()));
    const char separator = options_.tsv ? '\t' : ',';
    RecordChunker chunker(csv_, name_);
    int rows = 0;
    run_ordered<Chunk>(
        workers + 2, workers,
        [&](Chunk& chunk) {
          const std::size_t n = chunker.next(chunk.bytes, kChunkRows, chunk.first_line);
          chunk.count = n;
          chunk.first_row = rows + 1;
          rows += static_cast<int>(n);
          return n == 0 ? Filled::kEmpty : n < kChunkRows ? Filled::kLast : Filled::kMore;
        },
        [&] { return WorkerState(name_, separator); },
        [&](Chunk& chunk, WorkerState& state) { convert(chunk, wide, state, field_count); },
        [&](Chunk& chunk) {
          if (records_) {
            sink_.records(chunk.records);
          } else {
            for (std::size_t i = 0; i < chunk.count; ++i) sink_.row(chunk.rows[i]);
          }
        });
    sink_.finish(sidecar_ ? header_.row_count : static_cast<std::int16_t>(rows));
  }

 private:
  static bool is_wide(const std::vector<CsvField>& names) {
    if (names.size() < kWideFixedColumns.size() || (names.size() - kWideFixedColumns.size()) % 2 != 0) return false;
    for (std::size_t i = 0; i < kWideFixedColumns.size(); ++i) {
      if (names[i].text != kWideFixedColumns[i]) return false;
    }
    for (std::size_t i = kWideFixedColumns.size(); i < names.size(); i += 2) {
      if (names[i + 1].text != names[i].text + std::string(kQualifierSuffix)) return false;
    }
    return true;
  }

  // The text in the code page, blank-padded to `size` bytes; refused when it
  // does not fit (or with `cut`, cut to `size`).
  template <std::size_t N>
  void encode(const CsvField& f, std::array<char, N>& out, bool cut, const char* what) const {
    const cmn::EncodeResult r = cmn::from_utf8(page_, f.text);
    if (r.failure == cmn::EncodeFailure::malformed_utf8) {
      throw place_failure(name_, f.line, f.column, std::string("the ") + what + " is not UTF-8 text");
    }
    if (r.failure == cmn::EncodeFailure::not_in_code_page) {
      throw place_failure(name_, f.line, f.column,
                          std::string("the ") + what + " holds a character that " +
                              std::string(cmn::code_page_name(page_)) + " does not have");
    }
    if (r.bytes.size() > N && !cut) {
      throw place_failure(name_, f.line, f.column,
                          std::string("the ") + what + " '" + f.text + "' does not fit in " + std::to_string(N) +
                              " bytes");
    }
    out.fill(' ');
    std::memcpy(out.data(), r.bytes.data(), std::min(N, r.bytes.size()));
  }

  void check_columns(const std::vector<CsvField>& names, std::size_t data_columns, std::size_t at) {
    if (data_columns > static_cast<std::size_t>(kMaxColumns)) {
      throw place_failure(name_, 1, names[at].column, "more than 60 data columns");
    }
  }

  void wide_header(const std::vector<CsvField>& names) {
    const std::size_t first = kWideFixedColumns.size();
    const std::size_t count = (names.size() - first) / 2;
    if (count > static_cast<std::size_t>(kMaxColumns)) check_columns(names, count, first + 2 * kMaxColumns);
    header_.column_count = static_cast<std::int16_t>(count);
    std::vector<bool> kept(count, false);
    if (sidecar_) {
      for (const SidecarLabel& l : sidecar_->labels) {
        if (static_cast<std::size_t>(l.column) <= count) kept[static_cast<std::size_t>(l.column - 1)] = true;
      }
    }
    for (std::size_t c = 0; c < count; ++c) {
      if (!kept[c]) encode(names[first + 2 * c], header_.labels[c], false, "label");
    }
    if (sidecar_) {
      header_.unused = sidecar_->header_unused;
      header_.row_count = static_cast<std::int16_t>(sidecar_->rows_announced);
      for (const SidecarLabel& l : sidecar_->labels) {
        if (l.column <= header_.column_count) header_.labels[static_cast<std::size_t>(l.column - 1)] = l.bytes;
      }
    }
  }

  std::optional<std::size_t> find_column(const std::vector<CsvField>& names, const std::string& wanted,
                                         const char* option) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i].text == wanted) return i;
    }
    std::size_t n = 0;
    const auto r = std::from_chars(wanted.data(), wanted.data() + wanted.size(), n);
    if (r.ec == std::errc() && r.ptr == wanted.data() + wanted.size() && n >= 1 && n <= names.size()) return n - 1;
    throw place_failure(name_, 1, 1, std::string(option) + " names '" + wanted + "', which the header does not have");
  }

  void plain_header(const std::vector<CsvField>& names) {
    if (!options_.position.empty()) position_ = find_column(names, options_.position, "--position");
    if (!options_.id.empty()) id_ = find_column(names, options_.id, "--id");
    for (std::size_t i = 0; i < names.size(); ++i) {
      if ((position_ && *position_ == i) || (id_ && *id_ == i)) continue;
      data_.push_back(i);
      check_columns(names, data_.size(), i);
      encode(names[i], header_.labels[data_.size() - 1], true, "label");
    }
    header_.column_count = static_cast<std::int16_t>(data_.size());
  }

  template <typename Int>
  Int integer(const CsvField& f, const char* what) const {
    Int v = 0;
    const auto r = std::from_chars(f.text.data(), f.text.data() + f.text.size(), v);
    if (f.text.empty() || r.ec != std::errc() || r.ptr != f.text.data() + f.text.size()) {
      throw place_failure(name_, f.line, f.column,
                          std::string("the ") + what + " '" + f.text + "' is not a whole number from " +
                              std::to_string(std::numeric_limits<Int>::min()) + " to " +
                              std::to_string(std::numeric_limits<Int>::max()));
    }
    return v;
  }

  // A value, or the stand-in for an empty or NA cell; `qualifier` gets the
  // stand-in's qualifier.
  float value(const CsvField& f, char* qualifier) const {
    if (is_missing(f.text)) {
      if (!options_.missing) {
        throw place_failure(name_, f.line, f.column,
                            std::string(f.text.empty() ? "an empty cell" : "an NA cell") +
                                " and no --missing VALUE to stand in for it");
      }
      if (qualifier != nullptr) *qualifier = options_.missing->qualifier;
      return options_.missing->value;
    }
    const std::optional<float> v = parse_float(f.text);
    if (!v) {
      throw place_failure(name_, f.line, f.column,
                          "'" + f.text + "' is not a number of single precision");
    }
    return *v;
  }

  // `identifier_kept`: the sidecar gives the identifier's bytes.
  void wide_row(const std::vector<CsvField>& f, TableRow& row, bool identifier_kept) const {
    row.leading_integer = integer<std::int16_t>(f[1], "leading integer");
    if (!identifier_kept) encode(f[2], row.identifier, false, "identifier");
    row.first_integer = integer<std::int32_t>(f[3], "integer_1");
    row.second_integer = integer<std::int32_t>(f[4], "integer_2");
    for (int c = 0; c < header_.column_count; ++c) {
      const CsvField& v = f[kWideFixedColumns.size() + 2 * static_cast<std::size_t>(c)];
      const CsvField& q = f[kWideFixedColumns.size() + 2 * static_cast<std::size_t>(c) + 1];
      char stand_in = ' ';
      const bool missing = is_missing(v.text);
      row.values[static_cast<std::size_t>(c)] = value(v, &stand_in);
      char qualifier = ' ';
      if (!q.text.empty()) {
        bool known = q.text.size() == 1;
        if (known) {
          known = false;
          for (char k : kQualifierCharacters) known = known || k == q.text[0];
        }
        if (!known) {
          throw place_failure(name_, q.line, q.column,
                              "the qualifier '" + q.text + "' is not one of B L N G T H * or empty");
        }
        qualifier = q.text[0];
      } else if (missing) {
        qualifier = stand_in;
      }
      row.qualifiers[static_cast<std::size_t>(c)] = qualifier;
    }
  }

  void plain_row(const std::vector<CsvField>& f, TableRow& row) const {
    row.identifier.fill(' ');
    if (id_) encode(f[*id_], row.identifier, true, "identifier");
    if (position_) {
      const CsvField& p = f[*position_];
      const float depth = value(p, nullptr);
      const double scaled = std::nearbyint(static_cast<double>(depth) * options_.scale);
      if (!(scaled >= kLeastPosition && scaled <= kMostPosition)) {
        throw place_failure(name_, p.line, p.column,
                            "the position '" + p.text + "'" + (options_.scale_given ? " scaled" : "") +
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
  CsvReader csv_;
  std::optional<Sidecar> sidecar_;
  cmn::CodePage page_ = cmn::kDefaultCodePage;
  TableHeader header_{};
  std::optional<std::size_t> position_, id_;
  std::vector<std::size_t> data_;
  bool records_ = false;
};

}  // namespace

void import_csv(const ImportOptions& options, TableSink& sink) { Importer(options, sink).run(); }

int run_import(const ImportOptions& options, std::ostream& err) {
  return report_failures(err, [&] {
    OutputFile out(options.output);
    // A pipe cannot be written at an offset: the data set is held until its
    // row count is known.
    if (!out.patchable()) out.hold_until_commit();
    DataSetSink sink(out);
    import_csv(options, sink);
    out.commit();
    return 0;
  });
}

}  // namespace cmndata
