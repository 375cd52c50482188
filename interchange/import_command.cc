#include "import_command.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ostream>

#include "common/stop_signals.h"
#include "csv_reader.h"
#include "data_set_file.h"
#include "failure.h"
#include "float_text.h"
#include "output_file.h"
#include "sidecar_reader.h"
#include "wide_layout.h"

namespace cmndata {
namespace {

constexpr long kLeastPosition = -999;
constexpr long kMostPosition = 9999;

std::string input_name(const std::string& path) { return path == "-" ? "standard input" : path; }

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
    std::vector<CsvField> fields;
    std::size_t next_sidecar_row = 0;
    int rows = 0;
    while (csv_.next(fields)) {
      if (cmn::stop_requested()) throw Stopped();
      if (fields.size() != names.size()) {
        throw place_failure(name_, csv_.record_line(), 1,
                            "a row of " + std::to_string(fields.size()) + " fields, the header has " +
                                std::to_string(names.size()));
      }
      if (rows == kMaxRows) throw place_failure(name_, csv_.record_line(), 1, "more than 32767 rows");
      ++rows;
      TableRow row{};
      const SidecarRow* kept = nullptr;
      if (sidecar_) {
        while (next_sidecar_row < sidecar_->rows.size() && sidecar_->rows[next_sidecar_row].row < rows) ++next_sidecar_row;
        if (next_sidecar_row < sidecar_->rows.size() && sidecar_->rows[next_sidecar_row].row == rows) {
          kept = &sidecar_->rows[next_sidecar_row];
        }
      }
      wide ? wide_row(fields, row, kept != nullptr && kept->identifier) : plain_row(fields, row);
      if (kept != nullptr) {
        {
          const SidecarRow& s = *kept;
          if (s.identifier) row.identifier = *s.identifier;
          for (const SidecarNan& n : s.nans) {
            if (n.column <= header_.column_count && std::isnan(row.values[static_cast<std::size_t>(n.column - 1)])) {
              row.values[static_cast<std::size_t>(n.column - 1)] = std::bit_cast<float>(n.bits);
            }
          }
        }
      }
      sink_.row(row);
    }
    sink_.finish(sidecar_ ? header_.row_count : static_cast<std::int16_t>(rows));
    if (!sidecar_) header_.row_count = static_cast<std::int16_t>(rows);
  }

  int rows_announced() const { return header_.row_count; }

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
  void encode(const CsvField& f, std::array<char, N>& out, bool cut, const char* what) {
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
  Int integer(const CsvField& f, const char* what) {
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
  float value(const CsvField& f, char* qualifier) {
    if (f.text.empty() || f.text == "NA") {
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
  void wide_row(const std::vector<CsvField>& f, TableRow& row, bool identifier_kept) {
    row.leading_integer = integer<std::int16_t>(f[1], "leading integer");
    if (!identifier_kept) encode(f[2], row.identifier, false, "identifier");
    row.first_integer = integer<std::int32_t>(f[3], "integer_1");
    row.second_integer = integer<std::int32_t>(f[4], "integer_2");
    for (int c = 0; c < header_.column_count; ++c) {
      const CsvField& v = f[kWideFixedColumns.size() + 2 * static_cast<std::size_t>(c)];
      const CsvField& q = f[kWideFixedColumns.size() + 2 * static_cast<std::size_t>(c) + 1];
      char stand_in = ' ';
      const bool missing = v.text.empty() || v.text == "NA";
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

  void plain_row(const std::vector<CsvField>& f, TableRow& row) {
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
};

}  // namespace

void import_csv(const ImportOptions& options, TableSink& sink) { Importer(options, sink).run(); }

int run_import(const ImportOptions& options, std::ostream& err) {
  try {
    OutputFile out(options.output);
    DataSetSink sink(out);
    import_csv(options, sink);
    out.commit();
    return 0;
  } catch (const Stopped&) {
    return cmn::stop_exit_status();
  } catch (const Failure& e) {
    err << "cmndata: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace cmndata
