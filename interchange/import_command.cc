/*
 * Turns the command line of import into one ImportOptions and runs it as a single job. The options
 * are read and contradictory combinations refused with UsageError before drive is called; dialect
 * fields that the user left out stay unset, to be found from the table. Inside the job,
 * import_table sends the table through a DataSetSink into the OutputFile, and its ImportResult
 * supplies the notes and, with --meta-out, the descriptor. The order there matters: the descriptor
 * is written first and the data set is committed last.
 */
#include "interchange/import_command.h"

#include <charconv>
#include <cmath>
#include <span>

#include "common/output_file.h"
#include "dataset/record_format.h"
#include "interchange/driver.h"
#include "interchange/float_text.h"
#include "interchange/report.h"
#include "interchange/sidecar/descriptor_writer.h"
#include "interchange/table_files.h"
#include "interchange/table_options.h"

namespace cmndata {
namespace {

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
constexpr OptionSpec kMissing{"missing", 0, "V[,Q]",
                              "the value (and qualifier) that stands in for an\n"
                              "empty or NA cell of a table of your own"};
constexpr OptionSpec kInputEncoding{"input-encoding", 0, "E",
                                    "the table's own text: utf-8 (default), windows-1252\n"
                                    "(Excel's CSV) or latin1"};
constexpr OptionSpec kRename{"rename", 0, "OLD=NEW",
                             "take the column OLD under the label NEW (repeatable);\n"
                             "OLD by name, quoted (\"a=b\") or by number"};
constexpr OptionSpec kLayout{"layout", 0, "L",
                             "long: a line per value, as tidy tables and export\n"
                             "--layout long have them (wide, the default: a line per row)"};
constexpr OptionSpec kDepth{"depth", 0, "COLUMN", "with --layout long: the depth column"};
constexpr OptionSpec kVariable{"variable", 0, "COLUMN", "with --layout long: the column naming each value's column"};
constexpr OptionSpec kValue{"value", 0, "COLUMN", "with --layout long: the column of the values"};
constexpr OptionSpec kGroup{"group", 0, "COLUMN", "with --layout long: --id, the column that keeps cores apart"};
constexpr OptionSpec kLabels{"labels", 0, "unique", "make labels that would be equal unique by a number"};
// Handed to the command through kImportSubcommand below; run and dialect_given ask the parsed line
// for values by these same objects.
constexpr const OptionSpec* kOptions[] = {&shared_option::kOutput,
                                          &shared_option::kTsv,
                                          &table_option::kDelimiter,
                                          &table_option::kDecimal,
                                          &kInputEncoding,
                                          &shared_option::kEncoding,
                                          &shared_option::kMeta,
                                          &kMetaOut,
                                          &kPosition,
                                          &kScale,
                                          &kId,
                                          &kMissing,
                                          &table_option::kColumns,
                                          &kRename,
                                          &kLabels,
                                          &kSort,
                                          &kLayout,
                                          &kDepth,
                                          &kVariable,
                                          &kValue,
                                          &kGroup,
                                          &shared_option::kHelp,
                                          &shared_option::kVersion};

// The dialect the command line gives; what it leaves out is found later.
cmndata::import::DialectGiven dialect_given(const ParsedOptions& line) {
  cmndata::import::DialectGiven given;
  const bool any = line.has(shared_option::kTsv) || line.has(table_option::kDelimiter);
  // dialect_of gives a whole Dialect, defaults included, so a field is copied only when its own
  // option was given. With --decimal , alone, given.decimal is the comma and given.separator stays
  // unset; copying both would pass a default off as the user's choice.
  const csv::Dialect d = dialect_of(line);
  if (any) given.separator = d.separator;
  if (line.has(table_option::kDecimal)) given.decimal = d.decimal;
  // Two encodings are kept apart: code_page is set in any case, while input_encoding concerns the
  // table's own text and stays unset without --input-encoding.
  given.code_page = code_page_of(line);
  if (const auto e = line.value(kInputEncoding)) {
    given.input_encoding = cmndata::import::input_encoding_named(*e);
    if (!given.input_encoding) {
      throw UsageError("--input-encoding is utf-8, windows-1252 or latin1, not '" + shown(*e) + "'");
    }
  }
  return given;
}

// Each check reads fields that lines above it have filled, so the value of a new option has to be
// stored before the check that depends on it.
int run(const ParsedOptions& line, std::ostream& err) {
  ImportOptions o;
  if (line.operands().empty()) throw UsageError("import needs the CSV to read");
  if (line.operands().size() > 1) throw UsageError("more than one input: '" + shown(line.operands()[1]) + "'");
  o.csv = line.operands().front();
  const std::optional<std::string> output = line.value(shared_option::kOutput);
  if (!output) throw UsageError("import needs -o DATASET");
  o.dialect = dialect_given(line);
  // In these text fields an empty string stands for an option that was not given, and the checks
  // further down test for it with empty().
  o.meta = line.value(shared_option::kMeta).value_or("");
  o.meta_out = line.value(kMetaOut).value_or("");
  o.choice.position = line.value(kPosition).value_or("");
  // --group is a second name for --id, and --id wins when both are given.
  o.choice.id = line.value(kId).value_or(line.value(kGroup).value_or(""));
  if (const auto layout = line.value(kLayout)) {
    if (*layout != "long" && *layout != "wide")
      throw UsageError("--layout is wide or long, not '" + shown(*layout) + "'");
    o.long_layout = *layout == "long";
  }
  o.depth = line.value(kDepth).value_or("");
  o.variable = line.value(kVariable).value_or("");
  o.value = line.value(kValue).value_or("");
  // --group is asked for with has() because its value has already been merged into choice.id,
  // where it can no longer be told from --id.
  if (!o.long_layout && (!o.depth.empty() || !o.variable.empty() || !o.value.empty() || line.has(kGroup))) {
    throw UsageError("--depth, --variable, --value and --group go with --layout long");
  }
  if (o.long_layout && !o.choice.position.empty()) throw UsageError("--layout long takes the depth by --depth");
  o.choice.columns = line.value(table_option::kColumns).value_or("");
  o.sort = line.has(kSort);
  if (const auto labels = line.value(kLabels)) {
    if (*labels != "unique") throw UsageError("--labels is unique, not '" + shown(*labels) + "'");
    o.choice.unique_labels = true;
  }
  for (const std::string& r : line.values(kRename)) {
    // Called only for the exception it throws on a malformed OLD=NEW; the text itself is passed on
    // unsplit.
    const auto parts = cmndata::import::rename_parts(r);  // refused here, before any work
    (void)parts;
    o.choice.renames.push_back(r);
  }
  if (const auto missing = line.value(kMissing)) {
    // Both forms are kept: the parsed value with its qualifier, and the text as the user typed it.
    o.missing = import::missing_value(*missing);
    o.missing_text = *missing;
  }
  if (const auto scale = line.value(kScale)) {
    // Either source of a depth will do: --position in the wide layout, --depth in the long one.
    // Both fields must be filled by now.
    if (o.choice.position.empty() && o.depth.empty()) throw UsageError("--scale needs --position");
    o.scale = scale_value(*scale);
    o.scale_given = true;
    // The factor is held in two places, which must agree; scale_given tells a factor the user gave
    // from the default, whatever its value.
    o.choice.scale = o.scale;
  }
  // Has to follow all the assignments to o.choice above, since any() can only see what is already
  // stored there.
  if (!o.meta.empty() && o.choice.any()) {
    throw UsageError(
        "--meta restores an exported data set; it does not go with --position, --id, --columns or --rename");
  }
  if (!o.meta.empty() && !o.meta_out.empty()) throw UsageError("--meta and --meta-out do not go together");

  RunPlan plan;
  // A view of o.csv, not a copy: o must stay alive and its csv unchanged until drive returns.
  plan.inputs = std::span(&o.csv, 1);
  if (!o.meta.empty()) plan.shared_inputs.push_back(o.meta);
  // The index is ignored because there is a single input. The descriptor is named here as well, so
  // that drive knows each file the job will write.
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
        // The sink writes through out, so out is declared first and outlives it.
        DataSetSink sink(out);
        ImportResult imported = import_table(o, sink);
        cmn::JobOutput result;
        if (!imported.dialect_note.empty()) result.notes.push_back(input_name(o.csv) + ": " + imported.dialect_note);
        // The strings are moved out, so imported.warnings must not be read after this loop.
        for (std::string& w : imported.warnings) result.notes.push_back(std::move(w));
        if (!o.meta_out.empty()) {
          Descriptor d;
          d.code_page = imported.code_page;
          // The count in the header and the rows really imported are recorded separately, since
          // the two can differ.
          d.rows_announced = imported.header.row_count;
          d.rows = imported.rows;
          d.table = imported.table;
          d.labels = imported.labels;
          const std::string path = described_path(o.csv, o.meta_out);
          // Catches a path that climbs out of the descriptor's folder, such as ../data/a.csv, or
          // an absolute one, such as /data/a.csv; a plain a.csv passes. It is only a warning, and
          // the descriptor is written all the same.
          if (path.starts_with("..") || path.starts_with("/")) {
            result.notes.push_back(o.meta_out + ": warning: the table is '" + shown(path) +
                                   "' from the descriptor's folder, which Table Schema readers refuse as unsafe: "
                                   "keep the descriptor beside its table");
          }
          write_descriptor(o.meta_out, imported.described, d);
        }
        // Comes after the descriptor, so that an exception from write_descriptor leaves the data
        // set uncommitted.
        out.commit();
        return result;
      },
      err);
}

}  // namespace

// A const at namespace scope has internal linkage unless declared extern before; the declaration
// in the header included above makes this one visible to other files.
const Subcommand kImportSubcommand{
    "import",
    "cmndata import CSV -o DATASET [--tsv | --delimiter C] [--decimal C] [--encoding E]\n"
    "               [--meta FILE] [--sort]\n"
    "cmndata import TABLE -o DATASET [--position COLUMN [--scale F]] [--id COLUMN]\n"
    "               [--columns LIST] [--rename OLD=NEW] [--labels unique]\n"
    "               [--missing VALUE[,Q]] [--input-encoding E] [--meta-out FILE] [--sort] ...\n"
    "cmndata import TABLE -o DATASET --layout long --depth COLUMN --variable COLUMN\n"
    "               --value COLUMN [--id COLUMN] [--scale F] [--missing VALUE[,Q]] ...\n",
    "  import    a CSV back to a data set, or any table of numbers into a new one\n",
    kOptions,
    run,
};

}  // namespace cmndata
