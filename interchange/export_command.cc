#include "interchange/export_command.h"

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>

#include "common/code_page.h"
#include "common/failure.h"
#include "common/ordered_pipeline.h"
#include "common/output_file.h"
#include "common/stop_signals.h"
#include "common/worker_pool.h"
#include "interchange/csv/csv_dialect.h"
#include "interchange/csv/csv_writer.h"
#include "interchange/driver.h"
#include "interchange/float_text.h"
#include "interchange/output_folder.h"
#include "interchange/position.h"
#include "interchange/report.h"
#include "interchange/sidecar/descriptor_reader.h"
#include "interchange/sidecar/descriptor_writer.h"
#include "interchange/table_files.h"
#include "interchange/table_options.h"
#include "interchange/text_encoding.h"

namespace cmndata {
namespace {

enum class Layout { wide, long_layout };

constexpr OptionSpec kLayout{"layout", 0, "L", "wide (a line per row, the default) or long (a line per value)"};
constexpr OptionSpec kMissingQualifier{"missing", 0, "Q",
                                       "the qualifier whose values are written as empty\n"
                                       "cells (the descriptor keeps them)"};
constexpr OptionSpec kScale{"scale", 0, "F",
                            "the scale the data set was imported with (import\n"
                            "--scale F): a depth column beside the position, the\n"
                            "position divided by F"};
constexpr OptionSpec kScaleFrom{"scale-from", 0, "FILE",
                                "--scale as the descriptor FILE records it (import's\n"
                                "--meta-out, or an export's --meta)"};
constexpr const OptionSpec* kOptions[] = {&shared_option::kOutput,
                                          &shared_option::kJobs,
                                          &kLayout,
                                          &shared_option::kTsv,
                                          &table_option::kDelimiter,
                                          &table_option::kDecimal,
                                          &shared_option::kEncoding,
                                          &shared_option::kMeta,
                                          &kMissingQualifier,
                                          &table_option::kColumns,
                                          &kScale,
                                          &kScaleFrom,
                                          &shared_option::kHelp,
                                          &shared_option::kVersion};

struct ExportSettings {
  Layout layout = Layout::wide;
  csv::Dialect dialect;
  cmn::CodePage encoding = cmn::kDefaultCodePage;
  std::optional<char> missing_qualifier;  // its values written as empty cells
  std::string columns;                    // --columns; empty: every column
  std::optional<double> scale;            // --scale: the depth column's
  unsigned threads = 1;                   // that make one file's text
};

// The scale a descriptor records: import's of a table of your own, or an
// export's with its depth. Throws cmn::Failure naming the file.
double recorded_scale(const std::string& path) {
  const Descriptor d = read_descriptor(path);
  if (d.layout == "table") return d.table.scale;
  if (d.scale) return *d.scale;
  throw cmn::file_failure(path, "records no scale: it describes an export written without --scale");
}

// Bytes a CSV text cannot carry back: NUL (written as U+FFFD), and the line
// ends and the end mark that import refuses in a label or identifier.
bool needs_keeping(std::string_view bytes) {
  // Not find_first_of: it searches the set once for every byte, and this runs
  // for every row.
  return std::any_of(bytes.begin(), bytes.end(),
                     [](char c) { return c == '\0' || c == '\r' || c == '\n' || c == '\x1A'; });
}

bool is_nan_payload(std::uint32_t bits) {
  return (bits & 0x7F800000u) == 0x7F800000u && (bits & 0x007FFFFFu) != 0 && bits != kPlainNanBits;
}

char* put_integer(char* o, long long v) { return std::to_chars(o, o + 24, v).ptr; }

// The longest shortest text of a double, "-2.2250738585072014e-308".
constexpr std::size_t kDepthTextMax = 32;

// The position divided by the scale, in the shortest text that gives that
// double back.
char* put_depth(char* o, float position, double scale, char decimal) {
  char* const start = o;
  o = std::to_chars(o, o + kDepthTextMax, static_cast<double>(position) / scale).ptr;
  if (decimal != '.') std::replace(start, o, '.', decimal);
  return o;
}

char* put_value(char* o, float v, char decimal) {
  char* const start = o;
  o += write_float(v, o);
  if (decimal != '.') {
    for (char* p = start; p < o; ++p) {
      if (*p == '.') *p = decimal;
    }
  }
  return o;
}

// A value and its qualifier. One written as an empty cell (its qualifier is
// `missing`) or a NaN with a payload is kept for the descriptor as well.
inline char* put_value_cell(char* o, float v, char q, int column, char sep, char decimal, int missing, KeptRow& kept) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
  if (static_cast<unsigned char>(q) == missing) {
    kept.values.push_back({column, bits});
  } else {
    if (is_nan_payload(bits)) [[unlikely]]
      kept.values.push_back({column, bits});
    o = put_value(o, v, decimal);
  }
  *o++ = sep;
  if (q != ' ') *o++ = q;
  return o;
}

// The data columns a table exports, by their index in the data set.
struct ExportedColumns {
  std::vector<int> index;
  std::vector<std::string> labels;  // UTF-8, trailing blanks removed
  std::vector<std::string> names;   // of the wide layout
};

// What a chunk of rows found besides its text.
struct ChunkFacts {
  std::vector<KeptRow> kept;
  bool positions_whole = true;
};

// A chunk's text, its bytes kept from chunk to chunk: the room reserved for
// a row is not zeroed first, as a string's resize would do for every row
// (some 60 MB of a large table).
struct ChunkText {
  std::string bytes;
  std::size_t length = 0;

  char* room(std::size_t n) {
    if (bytes.size() < length + n) bytes.resize(std::max(length + n, 2 * bytes.size()));
    return bytes.data() + length;
  }
  std::string_view view() const { return {bytes.data(), length}; }
};

// Everything a row's text depends on besides the row. The row's text is
// made in place at the end of the chunk's text, in room reserved for the
// longest a row can take.
struct RowFormatter {
  const ByteDecoder& decoder;
  const ExportSettings& settings;
  const ExportedColumns& columns;

  // An integer, a separator: 24 bytes; a text of 16 bytes of up to 3 bytes
  // of UTF-8 each, quoted, every quote doubled.
  std::size_t most_bytes() const {
    const std::size_t per_value = kFloatTextMax + 4;
    const std::size_t identifier = csv::most_field_bytes(3 * dataset::kIdentifierSize);
    const std::size_t n = columns.index.size();
    if (settings.layout == Layout::wide) return 6 * 24 + kDepthTextMax + identifier + n * per_value + 8;
    std::size_t longest_label = 0;
    for (const std::string& l : columns.labels)
      longest_label = std::max(longest_label, csv::most_field_bytes(l.size()));
    return n * (4 * 24 + kDepthTextMax + identifier + longest_label + per_value) + 8;
  }

  void format(const dataset::Row& row, int number, ChunkText& text, std::string& identifier, ChunkFacts& facts) const {
    const std::string_view id_bytes(row.identifier.data(), row.identifier.size());
    identifier.clear();
    decoder.append(identifier, trim_trailing_blanks(id_bytes));
    const std::optional<float> position = plot_position(row.identifier);
    if (position) facts.positions_whole = facts.positions_whole && *position == std::nearbyint(*position);
    KeptRow kept;
    kept.row = number;
    if (needs_keeping(id_bytes)) kept.identifier = row.identifier;

    const char sep = settings.dialect.separator;
    const char decimal = settings.dialect.decimal;
    char* const begin = text.room(most_bytes());
    char* o = begin;
    const auto put_position = [&] {
      if (position) o = put_value(o, *position, decimal);
      if (settings.scale) {
        *o++ = sep;
        if (position) o = put_depth(o, *position, *settings.scale, decimal);
      }
    };
    // Read once: a byte written through a char pointer may alias them, so
    // the compiler would read them again for every value.
    const int missing = settings.missing_qualifier ? static_cast<unsigned char>(*settings.missing_qualifier) : -1;
    const int* const index = columns.index.data();
    const std::size_t column_count = columns.index.size();
    if (settings.layout == Layout::wide) {
      o = put_integer(o, number);
      *o++ = sep;
      o = put_integer(o, row.leading_integer);
      *o++ = sep;
      o = csv::put_field(o, identifier, settings.dialect);
      *o++ = sep;
      put_position();
      *o++ = sep;
      o = put_integer(o, row.first_integer);
      *o++ = sep;
      o = put_integer(o, row.second_integer);
      for (std::size_t c = 0; c < column_count; ++c) {
        *o++ = sep;
        const auto k = static_cast<std::size_t>(index[c]);
        o = put_value_cell(o, row.values[k], row.qualifiers[k], static_cast<int>(c + 1), sep, decimal, missing, kept);
      }
      *o++ = csv::kLineEnd;
    } else {
      // The long layout has no columns for these.
      if (row.leading_integer != 0 || row.first_integer != 0 || row.second_integer != 0) {
        kept.integers = std::array<std::int32_t, 3>{row.leading_integer, row.first_integer, row.second_integer};
      }
      // A row without a column has no line: the descriptor alone keeps it.
      if (column_count == 0) kept.identifier = row.identifier;
      for (std::size_t c = 0; c < column_count; ++c) {
        o = put_integer(o, number);
        *o++ = sep;
        o = csv::put_field(o, identifier, settings.dialect);
        *o++ = sep;
        put_position();
        *o++ = sep;
        o = put_integer(o, static_cast<long long>(c + 1));
        *o++ = sep;
        o = csv::put_field(o, columns.labels[c], settings.dialect);
        *o++ = sep;
        const auto k = static_cast<std::size_t>(index[c]);
        o = put_value_cell(o, row.values[k], row.qualifiers[k], static_cast<int>(c + 1), sep, decimal, missing, kept);
        *o++ = csv::kLineEnd;
      }
    }
    text.length += static_cast<std::size_t>(o - begin);
    if (kept.identifier || kept.integers || !kept.values.empty()) facts.kept.push_back(std::move(kept));
  }
};

// Rows are read in order by the calling thread and written in order; their text is
// made by workers, a chunk of rows at a time. The text of 2 million values
// costs several times what reading and writing them does, so this is what
// brings an export near the speed of copying its bytes. Memory stays a few
// chunks, whatever the rows.
constexpr std::size_t kChunkRows = 128;
// Beyond this many threads the calling thread, reading, is the limit, and
// each thread's chunks take memory.
constexpr unsigned kMostFormatThreads = 8;

struct Chunk {
  std::vector<dataset::Row> rows = std::vector<dataset::Row>(kChunkRows);
  std::size_t count = 0;
  int first_number = 0;
  ChunkText text;
  std::string identifier;  // scratch
  ChunkFacts facts;
};

std::string header_line(const ExportSettings& settings, const ExportedColumns& columns) {
  std::string line;
  const char sep = settings.dialect.separator;
  const auto names = [&](const auto& fixed) {
    for (std::size_t i = 0; i < fixed.size(); ++i) {
      if (i > 0) line += sep;
      line += fixed[i];
    }
  };
  if (settings.layout == Layout::wide) {
    if (settings.scale) {
      names(csv::kWideFixedColumnsWithDepth);
    } else {
      names(csv::kWideFixedColumns);
    }
    for (const std::string& name : columns.names) {
      line += sep;
      csv::append_field(line, name, settings.dialect);
      line += sep;
      csv::append_field(line, name + std::string(csv::kQualifierSuffix), settings.dialect);
    }
  } else if (settings.scale) {
    names(csv::kLongColumnsWithDepth);
  } else {
    names(csv::kLongColumns);
  }
  line += csv::kLineEnd;
  return line;
}

DescribedCsv described(const std::string& csv_path, const ExportSettings& settings, const ExportedColumns& columns,
                       bool positions_whole) {
  DescribedCsv d;
  d.csv_path = csv_path;
  d.dialect = settings.dialect;
  d.layout = settings.layout == Layout::wide ? "wide" : "long";
  const FieldType position_type = positions_whole ? FieldType::integer : FieldType::number;
  const auto add = [&](std::string_view name, FieldType type, std::size_t most = 0, std::string title = {}) {
    d.fields.push_back({std::string(name), std::move(title), type, most});
  };
  if (settings.layout == Layout::wide) {
    add("row", FieldType::integer);
    add("leading", FieldType::integer);
    add("identifier", FieldType::text, dataset::kIdentifierSize);
    add("position", position_type);
    if (settings.scale) add(csv::kDepthColumn, FieldType::number);
    add("integer_1", FieldType::integer);
    add("integer_2", FieldType::integer);
    for (std::size_t c = 0; c < columns.names.size(); ++c) {
      add(columns.names[c], FieldType::number, 0, columns.labels[c]);
      add(columns.names[c] + std::string(csv::kQualifierSuffix), FieldType::qualifier);
    }
  } else {
    add("row", FieldType::integer);
    add("identifier", FieldType::text, dataset::kIdentifierSize);
    add("position", position_type);
    if (settings.scale) add(csv::kDepthColumn, FieldType::number);
    add("column", FieldType::integer);
    add("label", FieldType::text, dataset::kLabelSize);
    add("value", FieldType::number);
    add("qualifier", FieldType::qualifier);
  }
  return d;
}

ExportedColumns exported_columns(const TableHeader& header, const ByteDecoder& decoder, const std::string& list,
                                 bool with_depth) {
  std::vector<std::string> labels;
  for (int c = 0; c < header.column_count; ++c) {
    const Label& l = header.labels[static_cast<std::size_t>(c)];
    labels.push_back(decoder.decode(trim_trailing_blanks(std::string_view(l.data(), l.size()))));
  }
  ExportedColumns columns;
  if (list.empty()) {
    for (int c = 0; c < header.column_count; ++c) columns.index.push_back(c);
  } else {
    try {
      for (const ChosenColumn& chosen : choose_columns(list, labels, false)) {
        columns.index.push_back(static_cast<int>(chosen.index));
      }
    } catch (const UsageError& e) {
      throw cmn::Failure(e.what());
    }
  }
  for (int c : columns.index) columns.labels.push_back(labels[static_cast<std::size_t>(c)]);
  columns.names = csv::wide_column_names(columns.labels, with_depth);
  return columns;
}

// What the CSV does not carry without its descriptor, said rather than lost.
struct NotCarried {
  std::size_t identifiers = 0, values = 0, integers = 0;

  void take(const KeptRow& k) {
    identifiers += k.identifier ? 1 : 0;
    values += k.values.size();
    integers += k.integers ? 1 : 0;
  }

  // ": warning: ...", or nothing. The long layout keeps every label in its
  // descriptor, though its lines carry all but those of control bytes.
  std::optional<std::string> warning(const Descriptor& d, Layout layout) const {
    std::size_t labels = 0;
    for (const KeptLabel& l : d.labels) {
      if (layout == Layout::wide || needs_keeping(std::string_view(l.bytes.data(), l.bytes.size()))) ++labels;
    }
    std::string what;
    const auto add = [&](std::size_t n, const char* one, const char* many) {
      if (n > 0) what += (what.empty() ? "" : ", ") + std::to_string(n) + " " + (n == 1 ? one : many);
    };
    add(identifiers, "identifier of bytes a CSV has no text for (or of a row without a line)",
        "identifiers of bytes a CSV has no text for (or of rows without a line)");
    add(values, "value of a NaN payload or written empty by --missing",
        "values of NaN payloads or written empty by --missing");
    add(integers, "row's integers, which the long layout has no column for",
        "rows' integers, which the long layout has no column for");
    add(labels, "label other than its column's name", "labels other than their columns' names");
    if (what.empty()) return std::nullopt;
    return ": warning: the CSV cannot carry " + what + ": --meta FILE keeps them for import";
  }
};

struct Exported {
  std::optional<std::string> damage;
  std::vector<std::string> warnings;
};

// Writes the table as CSV (and its descriptor).
Exported export_table(TableSource& source, const std::string& input, const std::string& output, const std::string& meta,
                      const ExportSettings& settings, const cmn::OutputFile::Seen& seen) {
  const TableHeader& header = source.header();
  const ByteDecoder decoder(settings.encoding);
  const ExportedColumns columns = exported_columns(header, decoder, settings.columns, settings.scale.has_value());

  Descriptor descriptor;
  descriptor.code_page = settings.encoding;
  descriptor.header_unused = header.unused;
  descriptor.rows_announced = header.row_count;
  descriptor.missing_qualifier = settings.missing_qualifier;
  descriptor.scale = settings.scale;
  if (settings.layout == Layout::long_layout) descriptor.columns = static_cast<int>(columns.index.size());
  for (std::size_t c = 0; c < columns.index.size(); ++c) {
    const Label& l = header.labels[static_cast<std::size_t>(columns.index[c])];
    // A long CSV of no rows has no line to carry a label: it keeps them all.
    if (settings.layout == Layout::long_layout || columns.names[c] != columns.labels[c] ||
        needs_keeping(std::string_view(l.data(), l.size()))) {
      descriptor.labels.push_back({static_cast<int>(c + 1), l});
    }
  }

  cmn::OutputFile out(output, {}, seen);
  out.write(header_line(settings, columns));

  const RowFormatter formatter{decoder, settings, columns};
  int number = 0;
  bool positions_whole = true;
  NotCarried not_carried;  // without a descriptor to keep it
  // Every chunk is made, its rows zeroed, before the first row is read: a
  // small table gets only the chunks and threads its announced rows fill.
  const std::size_t chunks_announced = static_cast<std::size_t>(std::max(0, int{header.row_count})) / kChunkRows + 1;
  const auto threads = static_cast<unsigned>(std::min<std::size_t>(settings.threads, chunks_announced));
  cmn::run_ordered<Chunk>(
      static_cast<std::size_t>(threads) + 2, threads,
      [&](Chunk& chunk) {
        std::size_t n = 0;
        while (n < kChunkRows && source.next(chunk.rows[n])) ++n;
        chunk.count = n;
        chunk.first_number = number + 1;
        number += static_cast<int>(n);
        return n == 0 ? cmn::Filled::kEmpty : n < kChunkRows ? cmn::Filled::kLast : cmn::Filled::kMore;
      },
      [] { return 0; },
      [&](Chunk& chunk, int) {
        chunk.text.length = 0;
        chunk.facts = ChunkFacts{};
        for (std::size_t i = 0; i < chunk.count; ++i) {
          formatter.format(chunk.rows[i], chunk.first_number + static_cast<int>(i), chunk.text, chunk.identifier,
                           chunk.facts);
        }
      },
      [&](Chunk& chunk) {
        out.write(chunk.text.view());
        ChunkFacts& facts = chunk.facts;
        positions_whole = positions_whole && facts.positions_whole;
        if (!meta.empty()) {
          for (KeptRow& k : facts.kept) descriptor.kept.push_back(std::move(k));
        } else {
          for (const KeptRow& k : facts.kept) not_carried.take(k);
        }
      },
      // Then the calling thread only reads, while the workers write in turn.
      out.regular() ? cmn::TakeOn::kWorkers : cmn::TakeOn::kCallingThread);
  Exported result;
  const std::string name = input_name(input);
  if (source.damage()) {
    const Damage& d = *source.damage();
    result.damage = name + ": row " + std::to_string(d.row) + " of " + std::to_string(header.row_count) + ": " +
                    d.what + " at byte " + std::to_string(d.offset) + "; the " + std::to_string(d.row - 1) +
                    " rows before it were exported";
  } else if (const int after = source.records_after_announced(); after > 0) {
    result.warnings.push_back(
        name + ": warning: " + std::to_string(after) + (after == 1 ? " record follows" : " records follow") + " the " +
        std::to_string(header.row_count) + " announced rows; like cmnmake, export takes only those");
  }
  if (meta.empty()) {
    if (auto w = not_carried.warning(descriptor, settings.layout)) result.warnings.push_back(name + *w);
  }
  descriptor.rows = number;
  if (!meta.empty()) write_descriptor(meta, described(output, settings, columns, positions_whole), descriptor);
  out.commit();
  return result;
}

int run(const ParsedOptions& line, std::ostream& err) {
  RunPlan plan;
  plan.inputs = line.operands();
  if (plan.inputs.empty()) throw UsageError("export needs the data set to read");
  const bool many = plan.inputs.size() > 1;
  const std::optional<std::string> output = line.value(shared_option::kOutput);
  const std::string meta = line.value(shared_option::kMeta).value_or("");
  if (many) {
    if (!output) throw UsageError("export of several data sets needs -o DIR");
    if (*output == "-") throw UsageError("export of several data sets needs -o DIR, not '-'");
    for (const std::string& i : plan.inputs) {
      if (i == "-") throw UsageError("standard input ('-') can be read only as the one input of info or export");
    }
  }
  ExportSettings settings;
  if (const auto layout = line.value(kLayout)) {
    if (*layout == "wide") {
      settings.layout = Layout::wide;
    } else if (*layout == "long") {
      settings.layout = Layout::long_layout;
    } else {
      throw UsageError("unknown layout '" + shown(*layout) + "' (wide or long)");
    }
  }
  settings.dialect = dialect_of(line);
  settings.encoding = code_page_of(line).value_or(cmn::kDefaultCodePage);
  if (const auto q = line.value(kMissingQualifier)) {
    settings.missing_qualifier = dataset::marking_qualifier_named(*q);
    if (!settings.missing_qualifier) {
      throw UsageError("--missing of export is a qualifier, one of B L N G T H *, not '" + shown(*q) + "'");
    }
  }
  settings.columns = line.value(table_option::kColumns).value_or("");
  if (const auto scale = line.value(kScale)) settings.scale = scale_value(*scale);
  const std::optional<std::string> scale_from = line.value(kScaleFrom);
  if (scale_from && settings.scale) throw UsageError("--scale and --scale-from do not go together");
  if (scale_from) plan.shared_inputs.push_back(*scale_from);
  if (const auto jobs = line.value(shared_option::kJobs)) plan.jobs = jobs_value(*jobs);

  const std::string target = output.value_or("-");
  // Into a folder: several data sets, or a folder named as such or existing.
  const bool into_folder = many || target.ends_with('/') || (target != "-" && is_folder(target));
  const std::string extension(csv::extension_of(settings.dialect));
  const auto csv_of = [&](std::size_t i) {
    return into_folder ? output_path_in(target, plan.inputs[i], extension) : target;
  };
  const auto meta_of = [&](std::size_t i) {
    return meta.empty() ? std::string() : into_folder ? output_path_in(meta, plan.inputs[i], ".json") : meta;
  };
  plan.outputs_of = [&](std::size_t i) {
    std::vector<std::string> outputs{csv_of(i)};
    if (!meta.empty()) outputs.push_back(meta_of(i));
    return outputs;
  };
  if (into_folder) {
    plan.output_folders.push_back(target);
    if (!meta.empty()) plan.output_folders.push_back(meta);
  }
  // The cores are shared out between the files: with as many files at once
  // as cores, each makes its text alone.
  // What the check found of each CSV's name, so that its file asks no more.
  std::vector<cmn::OutputFile::Seen> seen;
  plan.seen_first_outputs = &seen;
  const unsigned files_at_once = cmn::worker_count(plan.jobs, plan.inputs.size());
  settings.threads = cmn::worker_count(std::max(1u, cmn::core_count() / files_at_once), kMostFormatThreads);
  return drive(
      plan,
      [&](std::size_t i, unsigned) {
        const std::string& input = plan.inputs[i];
        const std::unique_ptr<TableSource> source = open_table(input, input_name(input));
        // Read by each file's job, once the outputs are known not to be it.
        ExportSettings own = settings;
        if (scale_from) own.scale = recorded_scale(*scale_from);
        Exported exported = export_table(*source, input, csv_of(i), meta_of(i), own,
                                         i < seen.size() ? seen[i] : cmn::OutputFile::Seen{});
        if (exported.damage) throw cmn::Failure(*exported.damage);
        cmn::JobOutput out;
        out.notes = std::move(exported.warnings);
        return out;
      },
      err);
}

}  // namespace

const Subcommand kExportSubcommand{
    "export",
    "cmndata export DATASET [-o FILE] [--layout wide|long] [--tsv | --delimiter C] [--decimal C]\n"
    "               [--encoding E] [--meta FILE] [--missing Q] [--columns LIST]\n"
    "               [--scale F | --scale-from FILE]\n"
    "cmndata export DATASET... -o DIR [-j N] [the same options; --meta DIR]\n",
    "  export    the data set (or a communications file) as CSV, with the position\n"
    "            of each row as a column; several data sets: each to DIR/NAME.csv\n",
    kOptions,
    run,
};

}  // namespace cmndata
