#include "interchange/export_command.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
#include <optional>

#include "common/code_page.h"
#include "common/failure.h"
#include "common/stop_signals.h"
#include "common/ordered_pipeline.h"
#include "common/output_file.h"
#include "common/worker_pool.h"
#include "interchange/csv/csv_dialect.h"
#include "interchange/csv/csv_writer.h"
#include "interchange/driver.h"
#include "interchange/float_text.h"
#include "interchange/output_folder.h"
#include "interchange/report.h"
#include "interchange/sidecar/sidecar_writer.h"
#include "interchange/table_files.h"
#include "interchange/text_encoding.h"

namespace cmndata {
namespace {

enum class Layout { wide, long_layout };

constexpr OptionSpec kLayout{"layout", 0, "L", "wide (a line per row, the default) or long (a line per value)"};
constexpr const OptionSpec* kOptions[] = {&shared_option::kOutput,   &shared_option::kJobs, &kLayout,
                                          &shared_option::kTsv,      &shared_option::kEncoding,
                                          &shared_option::kMeta,     &shared_option::kHelp,
                                          &shared_option::kVersion};

struct ExportSettings {
  Layout layout = Layout::wide;
  csv::Dialect dialect;
  cmn::CodePage encoding = cmn::kDefaultCodePage;
  unsigned threads = 1;  // that make one file's text
};

bool has_nul(std::string_view bytes) { return bytes.find('\0') != std::string_view::npos; }

char* put_integer(char* o, long long v) { return std::to_chars(o, o + 24, v).ptr; }

// Everything a row's text depends on besides the row. The row's text is
// made in place at the end of the chunk's text, in room reserved for the
// longest a row can take.
struct RowFormatter {
  const ByteDecoder& decoder;
  csv::Dialect dialect;
  Layout layout;
  const std::vector<std::string>& labels;
  int columns;

  // An integer, a separator: 24 bytes; a text of 16 bytes of up to 3 bytes
  // of UTF-8 each, quoted, every quote doubled.
  std::size_t most_bytes() const {
    const std::size_t per_value = kFloatTextMax + 4;
    const std::size_t identifier = csv::most_field_bytes(3 * kIdentifierBytes);
    if (layout == Layout::wide) return 5 * 24 + identifier + static_cast<std::size_t>(columns) * per_value + 8;
    std::size_t longest_label = 0;
    for (const std::string& l : labels) longest_label = std::max(longest_label, csv::most_field_bytes(l.size()));
    return static_cast<std::size_t>(columns) * (3 * 24 + identifier + longest_label + per_value) + 8;
  }

  void format(const TableRow& row, int number, std::string& text, std::string& identifier) const {
    const std::string_view id_bytes(row.identifier.data(), row.identifier.size());
    identifier.clear();
    decoder.append(identifier, trim_trailing_blanks(id_bytes));
    const char sep = dialect.separator;
    const std::size_t start = text.size();
    text.resize(start + most_bytes());
    char* const begin = text.data() + start;
    char* o = begin;
    if (layout == Layout::wide) {
      o = put_integer(o, number);
      *o++ = sep;
      o = put_integer(o, row.leading_integer);
      *o++ = sep;
      o = csv::put_field(o, identifier, dialect);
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
      *o++ = csv::kLineEnd;
    } else {
      for (int c = 0; c < columns; ++c) {
        o = put_integer(o, number);
        *o++ = sep;
        o = csv::put_field(o, identifier, dialect);
        *o++ = sep;
        o = put_integer(o, c + 1);
        *o++ = sep;
        o = csv::put_field(o, labels[static_cast<std::size_t>(c)], dialect);
        *o++ = sep;
        o += write_float(row.values[static_cast<std::size_t>(c)], o);
        *o++ = sep;
        const char q = row.qualifiers[static_cast<std::size_t>(c)];
        if (q != ' ') *o++ = q;
        *o++ = csv::kLineEnd;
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
// Beyond this many threads the calling thread, reading and writing, is the limit.
constexpr unsigned kMostFormatThreads = 8;

struct Chunk {
  std::vector<TableRow> rows = std::vector<TableRow>(kChunkRows);
  std::size_t count = 0;
  int first_number = 0;
  std::string text;
  std::string identifier;  // scratch
};

std::string header_line(const ExportSettings& settings, const std::vector<std::string>& names) {
  std::string line;
  const char sep = settings.dialect.separator;
  if (settings.layout == Layout::wide) {
    for (std::size_t i = 0; i < csv::kWideFixedColumns.size(); ++i) {
      if (i > 0) line += sep;
      line += csv::kWideFixedColumns[i];
    }
    for (const std::string& name : names) {
      line += sep;
      csv::append_field(line, name, settings.dialect);
      line += sep;
      csv::append_field(line, name + std::string(csv::kQualifierSuffix), settings.dialect);
    }
  } else {
    for (std::size_t i = 0; i < csv::kLongColumns.size(); ++i) {
      if (i > 0) line += sep;
      line += csv::kLongColumns[i];
    }
  }
  line += csv::kLineEnd;
  return line;
}

// Writes the table as CSV (and its sidecar); returns the message of the
// damage, when the data set has some: the rows before it are exported all
// the same.
std::optional<std::string> export_table(TableSource& source, const std::string& input, const std::string& output,
                                        const std::string& meta, const ExportSettings& settings) {
  const TableHeader& header = source.header();
  const int columns = header.column_count;
  const ByteDecoder decoder(settings.encoding);

  std::vector<std::string> labels;
  for (int c = 0; c < columns; ++c) {
    const Label& l = header.labels[static_cast<std::size_t>(c)];
    labels.push_back(decoder.decode(trim_trailing_blanks(std::string_view(l.data(), l.size()))));
  }
  const std::vector<std::string> names = csv::wide_column_names(labels);
  std::vector<std::pair<int, Label>> kept_labels;
  for (int c = 0; c < columns; ++c) {
    const Label& l = header.labels[static_cast<std::size_t>(c)];
    if (names[static_cast<std::size_t>(c)] != labels[static_cast<std::size_t>(c)] ||
        has_nul(std::string_view(l.data(), l.size()))) {
      kept_labels.emplace_back(c + 1, l);
    }
  }

  cmn::OutputFile out(output);
  std::optional<SidecarWriter> sidecar;
  if (!meta.empty()) sidecar.emplace(meta, settings.encoding, header, kept_labels);
  out.write(header_line(settings, names));

  const RowFormatter formatter{decoder, settings.dialect, settings.layout, labels, columns};
  int number = 0;
  cmn::run_ordered<Chunk>(
      2 * static_cast<std::size_t>(settings.threads), settings.threads,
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
        chunk.text.clear();
        for (std::size_t i = 0; i < chunk.count; ++i) {
          formatter.format(chunk.rows[i], chunk.first_number + static_cast<int>(i), chunk.text, chunk.identifier);
        }
      },
      [&](Chunk& chunk) {
        out.write(chunk.text);
        if (!sidecar) return;
        for (std::size_t i = 0; i < chunk.count; ++i) {
          const TableRow& row = chunk.rows[i];
          sidecar->row(chunk.first_number + static_cast<int>(i), row, columns,
                       has_nul(std::string_view(row.identifier.data(), row.identifier.size())));
        }
      });
  std::optional<std::string> damage;
  if (source.damage()) {
    const Damage& d = *source.damage();
    damage = input_name(input) + ": row " + std::to_string(d.row) + " of " + std::to_string(header.row_count) + ": " +
             d.what + " at byte " + std::to_string(d.offset) + "; the " + std::to_string(d.row - 1) +
             " rows before it were exported";
  }
  if (sidecar) sidecar->finish();
  out.commit();
  return damage;
}

bool is_folder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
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
  settings.dialect = csv::dialect_for(line.has(shared_option::kTsv));
  if (const auto encoding = line.value(shared_option::kEncoding)) {
    const auto page = cmn::code_page_named(*encoding);
    if (!page) throw UsageError("unknown encoding '" + shown(*encoding) + "' (cp437, cp850 or latin1)");
    settings.encoding = *page;
  }
  if (const auto jobs = line.value(shared_option::kJobs)) plan.jobs = jobs_value(*jobs);

  const std::string target = output.value_or("-");
  // Into a folder: several data sets, or a folder named as such or existing.
  const bool into_folder = many || target.ends_with('/') || (target != "-" && is_folder(target));
  const std::string extension(csv::extension_of(settings.dialect));
  plan.outputs_of = [&](std::size_t i) {
    std::vector<std::string> outputs;
    outputs.push_back(into_folder ? output_path_in(target, plan.inputs[i], extension) : target);
    if (!meta.empty()) outputs.push_back(into_folder ? output_path_in(meta, plan.inputs[i], ".json") : meta);
    return outputs;
  };
  if (into_folder) {
    plan.output_folders.push_back(target);
    if (!meta.empty()) plan.output_folders.push_back(meta);
  }
  // The cores are shared out between the files: with as many files at once
  // as cores, each makes its text alone.
  const unsigned files_at_once = cmn::worker_count(plan.jobs, plan.inputs.size());
  settings.threads = cmn::worker_count(std::max(1u, cmn::core_count() / files_at_once), kMostFormatThreads);
  return drive(
      plan,
      [&](std::size_t i, unsigned) {
        const std::string& input = plan.inputs[i];
        const std::unique_ptr<TableSource> source = open_table(input, input_name(input));
        const std::string csv_path = into_folder ? output_path_in(target, input, extension) : target;
        const std::string meta_path = meta.empty() ? "" : into_folder ? output_path_in(meta, input, ".json") : meta;
        if (const std::optional<std::string> damage = export_table(*source, input, csv_path, meta_path, settings)) {
          throw cmn::Failure(*damage);
        }
        return cmn::JobOutput{};
      },
      err);
}

}  // namespace

const Subcommand kExportSubcommand{
    "export",
    "cmndata export DATASET [-o FILE] [--layout wide|long] [--tsv] [--encoding E] [--meta FILE]\n"
    "cmndata export DATASET... -o DIR [-j N] [--layout wide|long] [--tsv] [--encoding E] [--meta DIR]\n",
    "  export    the data set (or a communications file) as CSV; several data\n"
    "            sets: each to DIR/NAME.csv (.tsv)\n",
    kOptions,
    run,
};

}  // namespace cmndata
