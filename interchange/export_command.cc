#include "interchange/export_command.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <optional>
#include <ostream>
#include <thread>

#include <sys/stat.h>

#include "interchange/batch.h"
#include "interchange/failure.h"
#include "common/stop_signals.h"
#include "interchange/data_set_file.h"
#include "interchange/failure.h"
#include "interchange/float_text.h"
#include "interchange/ordered_pipeline.h"
#include "interchange/output_file.h"
#include "interchange/output_folder.h"
#include "interchange/sidecar.h"
#include "interchange/text_encoding.h"
#include "interchange/wide_layout.h"

namespace cmndata {
namespace {

std::string input_name(const std::string& path) { return path == "-" ? "standard input" : path; }

// Streams the sidecar as the rows pass: the header's part first, then an
// entry for each row that needs one.
class SidecarWriter {
 public:
  SidecarWriter(const std::string& path, cmn::CodePage page, const TableHeader& header,
                const std::vector<std::pair<int, Label>>& labels)
      : file_(path) {
    std::string s = "{\n  \"cmndata_sidecar\": " + std::to_string(kSidecarVersion) + ",\n  \"encoding\": ";
    append_json_string(s, cmn::code_page_name(page));
    s += ",\n  \"header_unused\": \"" +
         hex(std::string_view(reinterpret_cast<const char*>(header.unused.data()), header.unused.size())) + "\",\n";
    s += "  \"rows_announced\": " + std::to_string(header.row_count) + ",\n  \"labels\": [";
    for (std::size_t i = 0; i < labels.size(); ++i) {
      s += i == 0 ? "\n    " : ",\n    ";
      s += "{\"column\": " + std::to_string(labels[i].first) + ", \"bytes\": \"" +
           hex(std::string_view(labels[i].second.data(), labels[i].second.size())) + "\"}";
    }
    s += labels.empty() ? "],\n  \"rows\": [" : "\n  ],\n  \"rows\": [";
    file_.write(s);
  }

  void row(int number, const TableRow& row, int columns, bool identifier_needed) {
    std::string s;
    bool any_nan = false;
    for (int c = 0; c < columns; ++c) {
      const std::uint32_t bits = std::bit_cast<std::uint32_t>(row.values[static_cast<std::size_t>(c)]);
      if ((bits & 0x7F800000u) != 0x7F800000u || (bits & 0x007FFFFFu) == 0 || bits == kPlainNanBits) continue;
      s += any_nan ? ", " : ", \"nans\": [";
      any_nan = true;
      char b[16];
      std::snprintf(b, sizeof b, "%08x", bits);
      s += "{\"column\": " + std::to_string(c + 1) + ", \"bits\": \"" + b + "\"}";
    }
    if (any_nan) s += "]";
    if (!identifier_needed && !any_nan) return;
    std::string entry = entries_ == 0 ? "\n    " : ",\n    ";
    entry += "{\"row\": " + std::to_string(number);
    if (identifier_needed) {
      entry += ", \"identifier\": \"" + hex(std::string_view(row.identifier.data(), row.identifier.size())) + "\"";
    }
    entry += s + "}";
    ++entries_;
    file_.write(entry);
  }

  void finish() {
    file_.write(entries_ == 0 ? "]\n}\n" : "\n  ]\n}\n");
    file_.commit();
  }

 private:
  OutputFile file_;
  int entries_ = 0;
};

bool has_nul(std::string_view bytes) { return bytes.find('\0') != std::string_view::npos; }

char* put_integer(char* o, long long v) { return std::to_chars(o, o + 24, v).ptr; }

// The field as CSV: quoted when it holds the separator, a double quote, CR
// or LF. Room for twice its length and two quotes is needed at `o`.
char* put_csv_field(char* o, std::string_view field, char sep) {
  if (field.find_first_of(std::string_view(sep == '\t' ? "\t\"\r\n" : ",\"\r\n")) == std::string_view::npos) {
    std::memcpy(o, field.data(), field.size());
    return o + field.size();
  }
  *o++ = '"';
  for (char c : field) {
    if (c == '"') *o++ = '"';
    *o++ = c;
  }
  *o++ = '"';
  return o;
}

// Everything a row's text depends on besides the row. The row's text is
// made in place at the end of the chunk's text, in room reserved for the
// longest a row can take.
struct RowFormatter {
  const ByteDecoder& decoder;
  char sep;
  Layout layout;
  const std::vector<std::string>& labels;
  int columns;

  // An integer, a separator: 24 bytes; a text of 16 bytes of up to 3 bytes of
  // UTF-8 each, quoted, every quote doubled: 100.
  std::size_t most_bytes() const {
    const std::size_t per_value = kFloatTextMax + 4;
    if (layout == Layout::wide) return 5 * 24 + 100 + static_cast<std::size_t>(columns) * per_value + 8;
    return static_cast<std::size_t>(columns) * (3 * 24 + 100 + 60 + per_value) + 8;
  }

  void format(const TableRow& row, int number, std::string& text, std::string& identifier) const {
    const std::string_view id_bytes(row.identifier.data(), row.identifier.size());
    identifier.clear();
    decoder.append(identifier, trim_trailing_blanks(id_bytes));
    const std::size_t start = text.size();
    text.resize(start + most_bytes());
    char* const begin = text.data() + start;
    char* o = begin;
    if (layout == Layout::wide) {
      o = put_integer(o, number);
      *o++ = sep;
      o = put_integer(o, row.leading_integer);
      *o++ = sep;
      o = put_csv_field(o, identifier, sep);
      *o++ = sep;
      o = put_integer(o, row.first_integer);
      *o++ = sep;
      o = put_integer(o, row.second_integer);
      for (int c = 0; c < columns; ++c) {
        *o++ = sep;
        o += write_float(row.values[static_cast<std::size_t>(c)], o);
        *o++ = sep;
        const char q = row.qualifiers[static_cast<std::size_t>(c)];
        if (q != ' ') *o++ = q;
      }
      *o++ = '\n';
    } else {
      for (int c = 0; c < columns; ++c) {
        o = put_integer(o, number);
        *o++ = sep;
        o = put_csv_field(o, identifier, sep);
        *o++ = sep;
        o = put_integer(o, c + 1);
        *o++ = sep;
        o = put_csv_field(o, labels[static_cast<std::size_t>(c)], sep);
        *o++ = sep;
        o += write_float(row.values[static_cast<std::size_t>(c)], o);
        *o++ = sep;
        const char q = row.qualifiers[static_cast<std::size_t>(c)];
        if (q != ' ') *o++ = q;
        *o++ = '\n';
      }
    }
    text.resize(start + static_cast<std::size_t>(o - begin));
  }
};

// Rows are read and written in order by the calling thread; their text is
// made by workers, a chunk of rows at a time. The text of 2 million values
// costs several times what reading and writing them does, so this is what
// brings an export near the speed of copying its bytes. Memory stays a few
// chunks, whatever the rows.
constexpr std::size_t kChunkRows = 128;
constexpr unsigned kMostWorkers = 8;

struct Chunk {
  std::vector<TableRow> rows = std::vector<TableRow>(kChunkRows);
  std::size_t count = 0;
  int first_number = 0;
  std::string text;
  std::string identifier;  // scratch
};

unsigned default_format_workers() { return std::max(1u, std::min(kMostWorkers, std::thread::hardware_concurrency())); }

// One worker: the text is made by the calling thread, with no thread to
// start or to hand chunks to; what a file of a many-file run uses, whose
// cores are taken by the other files.
template <typename WriteRows>
void format_here(TableSource& source, const RowFormatter& formatter, WriteRows&& write_rows) {
  Chunk chunk;
  int number = 0;
  for (;;) {
    if (cmn::stop_requested()) throw Stopped();
    std::size_t n = 0;
    while (n < kChunkRows && source.next(chunk.rows[n])) ++n;
    if (n == 0) return;
    chunk.text.clear();
    for (std::size_t i = 0; i < n; ++i) formatter.format(chunk.rows[i], number + 1 + static_cast<int>(i), chunk.text, chunk.identifier);
    write_rows(chunk.rows.data(), n, number + 1, chunk.text);
    number += static_cast<int>(n);
    if (n < kChunkRows) return;
  }
}

template <typename WriteRows>
void format_in_parallel(TableSource& source, const RowFormatter& formatter, unsigned workers, WriteRows&& write_rows) {
  if (workers <= 1) {
    format_here(source, formatter, write_rows);
    return;
  }
  int number = 0;
  run_ordered<Chunk>(
      2 * static_cast<std::size_t>(workers), workers,
      [&](Chunk& chunk) {
        std::size_t n = 0;
        while (n < kChunkRows && source.next(chunk.rows[n])) ++n;
        chunk.count = n;
        chunk.first_number = number + 1;
        number += static_cast<int>(n);
        return n == 0 ? Filled::kEmpty : n < kChunkRows ? Filled::kLast : Filled::kMore;
      },
      [] { return 0; },
      [&](Chunk& chunk, int) {
        chunk.text.clear();
        for (std::size_t i = 0; i < chunk.count; ++i) {
          formatter.format(chunk.rows[i], chunk.first_number + static_cast<int>(i), chunk.text, chunk.identifier);
        }
      },
      [&](Chunk& chunk) { write_rows(chunk.rows.data(), chunk.count, chunk.first_number, chunk.text); });
}

// Returns the message of the damage, when the data set has some: the rows
// before it are exported all the same.
std::optional<std::string> export_table(const ExportOptions& options, TableSource& source, unsigned workers) {
  const TableHeader& header = source.header();
  const int columns = header.column_count;
  const char sep = options.tsv ? '\t' : ',';
  const ByteDecoder decoder(options.encoding);

  std::vector<std::string> labels;
  for (int c = 0; c < columns; ++c) {
    const Label& l = header.labels[static_cast<std::size_t>(c)];
    labels.push_back(decoder.decode(trim_trailing_blanks(std::string_view(l.data(), l.size()))));
  }
  const std::vector<std::string> names = wide_column_names(labels);
  std::vector<std::pair<int, Label>> kept_labels;
  for (int c = 0; c < columns; ++c) {
    const Label& l = header.labels[static_cast<std::size_t>(c)];
    if (names[static_cast<std::size_t>(c)] != labels[static_cast<std::size_t>(c)] ||
        has_nul(std::string_view(l.data(), l.size()))) {
      kept_labels.emplace_back(c + 1, l);
    }
  }

  OutputFile out(options.output);
  std::optional<SidecarWriter> sidecar;
  if (!options.meta.empty()) sidecar.emplace(options.meta, options.encoding, header, kept_labels);

  std::string line;
  if (options.layout == Layout::wide) {
    for (std::size_t i = 0; i < kWideFixedColumns.size(); ++i) {
      if (i > 0) line += sep;
      line += kWideFixedColumns[i];
    }
    for (const std::string& name : names) {
      line += sep;
      append_csv_field(line, name, sep);
      line += sep;
      append_csv_field(line, name + std::string(kQualifierSuffix), sep);
    }
  } else {
    line = options.tsv ? "row\tidentifier\tcolumn\tlabel\tvalue\tqualifier" : "row,identifier,column,label,value,qualifier";
  }
  line += '\n';
  out.write(line);

  const RowFormatter formatter{decoder, sep, options.layout, labels, columns};
  const auto write_rows = [&](const TableRow* rows, std::size_t count, int first_number, const std::string& text) {
    out.write(text);
    if (!sidecar) return;
    for (std::size_t i = 0; i < count; ++i) {
      const TableRow& row = rows[i];
      sidecar->row(first_number + static_cast<int>(i), row, columns,
                   has_nul(std::string_view(row.identifier.data(), row.identifier.size())));
    }
  };
  format_in_parallel(source, formatter, workers, write_rows);
  std::optional<std::string> damage;
  if (source.damage()) {
    const Damage& d = *source.damage();
    damage = input_name(options.data_set) + ": row " + std::to_string(d.row) + " of " +
             std::to_string(header.row_count) + ": " + d.what + " at byte " + std::to_string(d.offset) + "; the " +
             std::to_string(d.row - 1) + " rows before it were exported";
  }
  if (sidecar) sidecar->finish();
  out.commit();
  return damage;
}

bool is_folder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Each data set into the folder, the files worked on side by side.
int export_into_folder(const ExportOptions& options, std::ostream& err) {
  const std::string extension = options.tsv ? ".tsv" : ".csv";
  // Told by the names alone, before a file or folder is touched: the
  // command line asks for what cannot be done, as a wrong option would.
  std::optional<std::string> clash = output_clash(options.data_sets, options.output, extension);
  if (!clash && !options.meta.empty()) clash = output_clash(options.data_sets, options.meta, ".json");
  if (clash) {
    err << "cmndata: " << *clash << "\n";
    return kExitUsage;
  }
  try {
    prepare_output_folder(options.output);
    if (!options.meta.empty()) prepare_output_folder(options.meta);
  } catch (const Failure& e) {
    err << "cmndata: " << e.what() << "\n";
    return kExitFailure;
  }
  BatchOptions batch;
  batch.workers = options.jobs;
  const std::size_t files = std::min<std::size_t>(options.jobs == 0 ? default_workers() : options.jobs,
                                                  options.data_sets.size());
  // The cores are shared out between the files: with as many files at once
  // as cores, each makes its text alone.
  const unsigned format_workers = std::max<unsigned>(
      1, std::min<unsigned>(kMostWorkers, static_cast<unsigned>(default_workers() / std::max<std::size_t>(files, 1))));
  const BatchResult result = run_batch(
      options.data_sets,
      [&](const JobContext& job) {
        ExportOptions one = options;
        one.data_set = job.input();
        one.output = output_path_in(options.output, job.input(), extension);
        if (!options.meta.empty()) one.meta = output_path_in(options.meta, job.input(), ".json");
        std::unique_ptr<TableSource> source = open_table(job.input(), job.input());
        if (std::optional<std::string> damage = export_table(one, *source, format_workers)) throw Failure(*damage);
      },
      batch);
  write_batch_report(err, result);
  return result.exit_status();
}

}  // namespace

int run_export(const ExportOptions& options, std::ostream& err) {
  if (options.data_sets.size() > 1 || options.output.ends_with('/') ||
      (options.output != "-" && is_folder(options.output))) {
    return export_into_folder(options, err);
  }
  return report_failures(err, [&] {
    std::unique_ptr<TableSource> source = open_table(options.data_set, input_name(options.data_set));
    if (std::optional<std::string> damage = export_table(options, *source, default_format_workers())) {
      err << "cmndata: " << *damage << "\n";
      return kExitFailure;
    }
    return 0;
  });
}

}  // namespace cmndata
