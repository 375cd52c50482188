/*
 * Turns each input, a delimited table or a communications data set, into the depth bounds of its
 * zones and writes them as a strat file, with a JSON beside it on request. The entry point checks
 * the whole command line first and hands a plan and one job per input to drive. A job reads its
 * input through one of two loaders into a common column-wise form, drops or refuses rows without
 * values, and packs the rest into a matrix. The clustering takes that matrix, and the first row of
 * each zone is then looked up among the depths kept beside it. Jobs share only settings that they
 * read, and each collects its warnings in its own result.
 */
#include "interchange/zones_command.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include "common/failure.h"
#include "common/output_file.h"
#include "common/stop_signals.h"
#include "common/worker_pool.h"
#include "interchange/driver.h"
#include "interchange/import/wide_table.h"
#include "interchange/output_folder.h"
#include "interchange/position.h"
#include "interchange/report.h"
#include "interchange/table_files.h"
#include "interchange/table_options.h"
#include "interchange/text_encoding.h"
#include "plotter/strat_loader.h"

namespace cmndata {
namespace {

constexpr OptionSpec kZones{"zones", 0, "N", "N zones instead of the broken stick's number"};
constexpr OptionSpec kJson{"json", 0, "FILE",
                           "also write the merges, heights, broken stick and bounds\n"
                           "as JSON (into DIR/NAME.json with --json DIR)"};
// Its own meaning: import's --missing stands a value in, export's names a qualifier.
constexpr OptionSpec kMissing{"missing", 0, "V",
                              "a table's text or number that marks a missing cell\n"
                              "(besides an empty cell and NA)"};
constexpr OptionSpec kSkipMissing{"skip-missing", 0, "", "leave out each row with a missing value, with a warning"};
constexpr OptionSpec kDepth{"depth", 0, "COLUMN",
                            "a table's depth column, by name or number (default:\n"
                            "its first; an export's position)"};
// The array is what kZonesSubcommand hands over as the options of zones, so an option that run
// reads has to be listed here too.
constexpr const OptionSpec* kOptions[] = {&shared_option::kOutput,
                                          &shared_option::kJobs,
                                          &table_option::kColumns,
                                          &zones_option::kTransform,
                                          &kZones,
                                          &kJson,
                                          &kSkipMissing,
                                          &kDepth,
                                          &kMissing,
                                          &shared_option::kTsv,
                                          &table_option::kDelimiter,
                                          &table_option::kDecimal,
                                          &shared_option::kEncoding,
                                          &shared_option::kHelp,
                                          &shared_option::kVersion};

// The shortest text that reads back as the same double.
std::string number_text(double v) {
  // 32 characters always suffice: the longest shortest form of a double has 24, as in
  // -2.2250738585072014e-308. That is why the error code of to_chars is not looked at.
  char t[32];
  const auto r = std::to_chars(t, t + sizeof t, v);
  return std::string(t, r.ptr);
}

// The rows of a table as the clustering takes them: a depth each, the
// chosen columns' values, the labels for messages.
struct ZoneRows {
  // Indexed like the columns of values, so a column number that comes back from the clustering
  // finds its label here.
  std::vector<std::string> labels;  // of the chosen columns, UTF-8
  // One entry per row of values, in the same order. Rows that were left out are in neither, which
  // is what lets zone starts index the depths directly.
  std::vector<double> depths;
  zonation::Matrix values;
};

// A table is told by its name: a communications file, like a CSV, begins
// with any text.
bool is_table_file(const std::string& path) {
  // The last dot has to lie in the file name itself: "core.CSV" is a table, "runs.csv/core" is
  // not, because a slash follows the dot. A path without a dot, "-" among them, is read as a data
  // set.
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return false;
  std::string extension = path.substr(dot + 1);
  // Only A to Z are folded, by hand, so the result does not depend on the locale and bytes of
  // UTF-8 names are left alone.
  for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return extension == "csv" || extension == "tsv" || extension == "txt";
}

// The settings that hold for every input alike. run fills them once before the jobs start, and the
// loaders take them by const reference.
struct ZoneRequest {
  std::string columns;  // --columns; empty: all
  std::string depth;    // --depth of a table; empty: its first column, or an export's position
  // Without a value the user chose nothing, which is different from having chosen the default
  // character.
  std::optional<char> delimiter, decimal;
  // --missing: a table's text, or number, that marks a missing cell besides
  // the empty cell and NA.
  std::optional<std::string> missing;
  cmn::CodePage encoding = cmn::kDefaultCodePage;
  bool skip_missing = false;
};

// What either kind of input gives before the rows with missing values are
// dealt with: the values column by column, and how messages name a row.
struct Loaded {
  std::vector<std::string> labels;
  std::vector<double> depths;
  // Addressed as columns[k][r]: k counts the chosen columns, r the rows as read, the same r as in
  // depths and depth_texts.
  std::vector<std::vector<double>> columns;
  std::vector<std::string> depth_texts;            // as the input writes them
  std::function<std::string(std::size_t)> prefix;  // "FILE" or "FILE:LINE", for a row's message
};

// Passes the request on to the table reader and moves its result into the common form. The
// reader's dialect note and warnings go ahead of those that zone_rows adds later.
Loaded load_table(const std::string& path, const ZoneRequest& request, std::vector<std::string>& warnings) {
  import::WideTableOptions o;
  o.path = path;
  o.depth = request.depth;
  o.columns = request.columns;
  o.delimiter = request.delimiter;
  o.decimal = request.decimal;
  // The mark always counts as text, and also as a number when all of it parses as one: "-9999"
  // sets both, "n/a" or "-9999x" only the text. from_chars takes a point as decimal sign whatever
  // the locale or --decimal, so "-9,5" stays text only.
  if (request.missing) {
    o.missing.push_back(*request.missing);
    double v = 0;
    const std::string& t = *request.missing;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    if (r.ec == std::errc() && r.ptr == t.data() + t.size()) o.missing_value = v;
  }
  // Held by a shared_ptr because the prefix function below outlives this call and still asks the
  // table for the place of a row. A std::function must also be copyable, and copying it this way
  // does not copy the table.
  auto table = std::make_shared<import::WideTable>(import::read_wide_table(o));
  if (!table->dialect_note.empty()) warnings.push_back(table->dialect_note);
  warnings.insert(warnings.end(), table->warnings.begin(), table->warnings.end());
  Loaded l;
  for (import::WideColumn& c : table->columns) {
    l.labels.push_back(c.name);
    l.columns.push_back(std::move(c.values));
  }
  // From here on the table's depths and column values are moved out; only what place() needs may
  // still be asked of it.
  l.depths = std::move(table->depth);
  l.depth_texts = std::move(table->depth_text);
  l.prefix = [table](std::size_t r) { return table->place(r); };
  return l;
}

// Reads a data set row by row and keeps only the chosen columns. The depth of a row is the
// position that cmnplot would read from its identifier, so the zones line up with the plot.
Loaded load_data_set(const std::string& path, const std::string& name, const ZoneRequest& request) {
  const std::unique_ptr<TableSource> source = open_table(path, name);
  const TableHeader& header = source->header();
  const ByteDecoder decoder(request.encoding);
  std::vector<std::string> labels;
  for (int c = 0; c < header.column_count; ++c) {
    const Label& l = header.labels[static_cast<std::size_t>(c)];
    // The padding is cut before decoding, while a blank is still the single byte that the trimming
    // looks for.
    labels.push_back(decoder.decode(trim_trailing_blanks(std::string_view(l.data(), l.size()))));
  }
  std::vector<std::size_t> chosen;
  if (!request.columns.empty()) {
    // Whether a column exists depends on the labels of this file, so a bad choice becomes a
    // failure of this input, with its name, instead of a usage error of the whole run.
    try {
      for (const ChosenColumn& c : choose_columns(request.columns, labels, false)) chosen.push_back(c.index);
    } catch (const UsageError& e) {
      throw cmn::file_failure(name, e.what());
    }
  } else {
    for (std::size_t c = 0; c < labels.size(); ++c) chosen.push_back(c);
  }
  Loaded l;
  for (std::size_t c : chosen) l.labels.push_back(labels[c]);
  l.columns.resize(chosen.size());
  // The announced count, when it can be believed, spares the regrowing.
  const auto announced = static_cast<std::size_t>(std::clamp<int>(header.row_count, 0, kMaxRows));
  // The announced count only sizes the buffers; the loop below goes by the rows that really come.
  // The clamp matters because a negative count, cast to size_t, would ask for an enormous
  // reservation: -1 becomes 0.
  for (std::vector<double>& c : l.columns) c.reserve(announced);
  l.depths.reserve(announced);
  l.depth_texts.reserve(announced);
  dataset::Row row;
  while (source->next(row)) {
    // Asked at every row, so that a stop signal ends a long read without waiting for its end.
    cmn::throw_if_stop_requested();
    const std::optional<float> depth = plot_position(row.identifier);
    // Blank position characters are no failure, they read as 0. No value comes back for a number
    // too large for a float, such as 9E99.
    if (!depth) {
      throw cmn::file_failure(
          name, "row " + std::to_string(l.depths.size() + 1) + " has no position that cmnplot could read");
    }
    l.depths.push_back(*depth);
    l.depth_texts.push_back(number_text(*depth));
    for (std::size_t k = 0; k < chosen.size(); ++k) l.columns[k].push_back(row.values[chosen[k]]);
  }
  // The loop ends at damage as well as at the true end, so this has to be asked after it. The rows
  // read before the damage are given up with the exception.
  if (const std::optional<Damage>& d = source->damage()) {
    throw cmn::file_failure(name, "row " + std::to_string(d->row) + " at byte " + std::to_string(d->offset) + ": " +
                                      d->what + "; the zones of a part of the core would mislead");
  }
  l.prefix = [name](std::size_t) { return name; };
  return l;
}

// Loads either kind of input and brings it to the form the clustering needs: finite values only,
// with depths and matrix rows in step. It also checks the order of the depths, which only leads to
// a warning.
ZoneRows zone_rows(const std::string& path, const ZoneRequest& request, std::vector<std::string>& warnings) {
  const std::string name = input_name(path);
  Loaded l;
  if (is_table_file(path)) {
    l = load_table(path, request, warnings);
  } else {
    // These two refusals come before the file is opened. They are failures of the one input, since
    // a run may mix tables, for which the options are right, with data sets.
    if (!request.depth.empty()) throw cmn::file_failure(name, "--depth is for a table, not a data set");
    if (request.missing) throw cmn::file_failure(name, "--missing is for a table: a data set's missing value is NaN");
    l = load_data_set(path, name, request);
  }
  if (l.columns.empty()) throw cmn::file_failure(name, "no columns to tell the rows apart by");

  ZoneRows out;
  out.labels = std::move(l.labels);
  std::vector<std::size_t> kept;
  int direction = 0;
  bool turned = false;
  for (std::size_t r = 0; r < l.depths.size(); ++r) {
    // The rows are zoned in the order they come; depths that turn back
    // would put rows of other levels into one zone.
    if (!turned && r > 0 && l.depths[r] != l.depths[r - 1]) {
      const int step = l.depths[r] > l.depths[r - 1] ? 1 : -1;
      if (direction == 0) {
        direction = step;
      } else if (step != direction) {
        warnings.push_back(l.prefix(r) + ": warning: the depths turn back at row " + std::to_string(r + 1) + " (" +
                           l.depth_texts[r] + " after " + l.depth_texts[r - 1] +
                           "): the zones follow the rows in the order they come");
        turned = true;
      }
    }
    std::optional<std::size_t> missing;
    for (std::size_t k = 0; k < l.columns.size() && !missing; ++k) {
      // Infinities count as missing along with NaN. The search stops at the first such column, so
      // a message names one column even if the row lacks several.
      if (!std::isfinite(l.columns[k][r])) missing = k;
    }
    if (missing) {
      const std::string where = "row " + std::to_string(r + 1) + " (depth " + l.depth_texts[r] + "), column '" +
                                shown(out.labels[*missing]) + "'";
      if (!request.skip_missing) {
        throw cmn::Failure(l.prefix(r) + ": " + where +
                           " has no value; leave the column out with --columns or the row with --skip-missing");
      }
      warnings.push_back(l.prefix(r) + ": warning: " + where + " has no value: the row is left out");
      continue;
    }
    // kept maps a row of the matrix to its row in the input: if row 1 of 0, 1, 2 is left out, kept
    // is 0, 2 and matrix row 1 comes from input row 2.
    kept.push_back(r);
    out.depths.push_back(l.depths[r]);
  }
  // Reached by an input without rows and by one whose rows were all left out.
  if (kept.empty()) throw cmn::file_failure(name, "no rows to make zones of");
  try {
    // Asked before the matrix is made, so that an input too large for the clustering ends in a
    // message and not in a huge allocation. The count is that of the rows kept, so --skip-missing
    // can bring an input within the limit.
    zonation::check_coniss_size(kept.size(), l.columns.size());
  } catch (const zonation::SizeError& e) {
    throw cmn::file_failure(name, e.what());
  }
  out.values = zonation::Matrix(kept.size(), l.columns.size());
  for (std::size_t k = 0; k < l.columns.size(); ++k) {
    for (std::size_t r = 0; r < kept.size(); ++r) out.values.at(r, k) = l.columns[k][kept[r]];
    // Swapping with an empty vector gives the column's memory back at once; clear() would keep it
    // allocated.
    std::vector<double>().swap(l.columns[k]);
  }
  return out;
}

// No value means that the broken stick decides. Text must be a number to its last character: "3x",
// "-1", an empty text, 0 and a number beyond size_t are all refused.
std::optional<std::size_t> zones_value(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::size_t n = 0;
  const auto r = std::from_chars(text->data(), text->data() + text->size(), n);
  if (r.ec != std::errc() || r.ptr != text->data() + text->size() || n == 0) {
    throw UsageError("--zones needs a whole number of zones from 1, not '" + shown(*text) + "'");
  }
  return n;
}

// Goes by the spelling alone and never looks at the disk: "out/" is a folder, "out" is a file even
// if a folder of that name exists.
bool names_folder(const std::string& path) { return !path.empty() && path.back() == '/'; }

// Everything that can be wrong with the command line is thrown as a UsageError before drive is
// called, so such a mistake costs no reading and leaves no output behind.
int run(const ParsedOptions& line, std::ostream& err) {
  RunPlan plan;
  plan.inputs = line.operands();
  if (plan.inputs.empty()) throw UsageError("zones needs the data set or table to read");
  if (plan.inputs.size() > 1) {
    // Standard input can be read only once and has no name from which to form an output name in
    // the folder.
    for (const std::string& i : plan.inputs) {
      if (i == "-") throw UsageError("standard input ('-') can be read only as the one input of zones");
    }
  }
  const std::optional<std::string> output = line.value(shared_option::kOutput);
  if (!output) throw UsageError("zones needs -o ZONES.STR (-o DIR for several inputs)");
  if (const auto jobs = line.value(shared_option::kJobs)) plan.jobs = jobs_value(*jobs);
  const zonation::Transform transform = transform_of(line);
  const std::optional<std::size_t> zones = zones_value(line.value(kZones));
  // An empty text stands for no JSON from here on, so --json with an empty value is the same as
  // leaving it out.
  const std::string json = line.value(kJson).value_or("");
  ZoneRequest request;
  request.columns = line.value(table_option::kColumns).value_or("");
  if (request.columns.find('=') != std::string::npos) {
    throw UsageError("--columns of zones takes columns, not NAME=LABEL: '" + shown(request.columns) + "'");
  }
  request.depth = line.value(kDepth).value_or("");
  const csv::Dialect dialect = dialect_of(line);
  // dialect_of returns a separator and a decimal sign in any case. They are handed on only when an
  // option asked for them, so that the reader can tell a choice from a default.
  if (line.has(shared_option::kTsv) || line.has(table_option::kDelimiter)) request.delimiter = dialect.separator;
  if (line.has(table_option::kDecimal)) request.decimal = dialect.decimal;
  if (const auto page = code_page_of(line)) request.encoding = *page;
  request.skip_missing = line.has(kSkipMissing);
  request.missing = line.value(kMissing);

  // Several inputs, or an output named as a folder, write NAME.STR in it.
  const bool into_folder = plan.inputs.size() > 1 || names_folder(*output);
  // Decided apart from the strat output: with one input, "-o core.STR --json out/" writes the
  // strat file under its own name and the JSON into the folder.
  const bool json_into_folder = !json.empty() && (plan.inputs.size() > 1 || names_folder(json));
  if (into_folder) {
    if (*output == "-") throw UsageError("zones of several inputs need -o DIR, not '-'");
    plan.output_folders.push_back(*output);
  }
  if (json_into_folder) {
    if (json == "-") throw UsageError("--json of several inputs needs a folder, not '-'");
    plan.output_folders.push_back(json);
  }
  auto strat_of = [&](std::size_t i) {
    return into_folder ? output_path_in(*output, plan.inputs[i], ".STR") : *output;
  };
  auto json_of = [&](std::size_t i) {
    return json.empty() ? std::string() : json_into_folder ? output_path_in(json, plan.inputs[i], ".json") : json;
  };
  // Both this list and the job take their paths from strat_of and json_of, so what the plan
  // announces is what gets written. The lambdas hold references to locals of run, which is sound
  // because drive is done with them before run returns.
  plan.outputs_of = [&](std::size_t i) {
    std::vector<std::string> outputs{strat_of(i)};
    if (!json.empty()) outputs.push_back(json_of(i));
    return outputs;
  };
  return drive(
      plan,
      [&](std::size_t i, unsigned) {
        const std::string name = input_name(plan.inputs[i]);
        cmn::JobOutput result;
        ZoneRows rows = zone_rows(plan.inputs[i], request, result.notes);
        // Can be checked only here, since the limit is the number of rows left after skipping: of
        // 10 rows with 3 left out, --zones 7 passes and --zones 8 fails.
        if (zones && *zones > rows.depths.size()) {
          throw cmn::file_failure(name, "--zones " + std::to_string(*zones) + ": there are " +
                                            std::to_string(rows.depths.size()) + " rows to make zones of");
        }
        zonation::Zonation z;
        try {
          // The matrix is given away here and must not be used afterwards; the labels and depths
          // stay in rows for the messages and bounds below.
          z = zonation::zonate(std::move(rows.values), transform, zones);
        } catch (const zonation::CellError& e) {
          throw cmn::file_failure(name, "row " + std::to_string(e.row() + 1) + ", column '" +
                                            shown(rows.labels[e.column()]) + "': " + e.what());
        }
        for (std::size_t c : z.constant_columns) {
          result.notes.push_back(name + ": warning: column '" + shown(rows.labels[c]) +
                                 "' holds one value only: scaled, it tells no rows apart and is left out");
        }
        // Only a warning: the strat file is still written with all the zones.
        if (z.zones > static_cast<std::size_t>(cmnplot::kMaxStrata)) {
          result.notes.push_back(name + ": warning: " + std::to_string(z.zones) + " zones: cmnplot draws at most " +
                                 std::to_string(cmnplot::kMaxStrata) + " strata");
        }
        const std::vector<double> bounds = zonation::zone_bounds(rows.depths, z.starts);
        // Both files, or neither: each appears only when complete.
        cmn::OutputFile strat(strat_of(i), input_name(strat_of(i)));
        std::optional<cmn::OutputFile> json_file;
        if (!json.empty()) json_file.emplace(json_of(i), input_name(json_of(i)));
        strat.write(strat_text(bounds));
        if (json_file) json_file->write(zones_json(z, bounds));
        strat.commit();
        if (json_file) json_file->commit();
        return result;
      },
      err);
}

}  // namespace

// Leaving the option out and giving "none" lead to the same result. An unknown name throws, and
// run calls this before any input is read.
zonation::Transform transform_of(const ParsedOptions& line) {
  const std::optional<std::string> name = line.value(zones_option::kTransform);
  if (!name) return zonation::Transform::none;
  if (const auto t = zonation::transform_named(*name)) return *t;
  throw UsageError("--transform is none, sqrt or scale, not '" + shown(*name) + "'");
}

std::string broken_stick_text(const zonation::Zonation& zones, zonation::Transform transform) {
  std::string o = "zones: " + std::to_string(zones.zones) + " by the broken stick (constrained clustering";
  o += transform == zonation::Transform::none ? "" : ", " + std::string(zonation::transform_name(transform));
  o += ")\n";
  // With an empty table the text ends after the first line, without the heading.
  if (zones.broken_stick.empty()) return o;
  o += "  zones  reduction               expected\n";
  for (const zonation::BrokenStickRow& row : zones.broken_stick) {
    // The widths 7 and 24 match the heading above. A text that fills its column still gets one
    // blank, so the numbers cannot run together.
    std::string g = std::to_string(row.zones), r = number_text(row.reduction);
    o += "  " + g + std::string(g.size() < 7 ? 7 - g.size() : 1, ' ') + r +
         std::string(r.size() < 24 ? 24 - r.size() : 1, ' ') + number_text(row.expected) +
         (row.reduction > row.expected ? "" : "  (not above)") + "\n";
  }
  return o;
}

// Neighbouring bounds make a zone, so n + 1 bounds give n records: 0, 12.5, 40 become "ZONE
// 1,0,12.5" and "ZONE 2,12.5,40". Each inner bound ends one zone and starts the next.
std::string strat_text(const std::vector<double>& bounds) {
  std::string o;
  // Written as k + 1 < size because size - 1 would wrap around for an empty list; with no bound or
  // a single one the text stays empty.
  for (std::size_t k = 0; k + 1 < bounds.size(); ++k) {
    o += "ZONE " + std::to_string(k + 1) + "," + number_text(bounds[k]) + "," + number_text(bounds[k + 1]) + "\r\n";
  }
  return o;
}

// An empty table gives "[]". No line end follows the bracket, since zones_json sets the array
// inside a larger object.
std::string broken_stick_json(const std::vector<zonation::BrokenStickRow>& table) {
  std::string o = "[";
  for (std::size_t k = 0; k < table.size(); ++k) {
    o += (k == 0 ? "" : ",\n  ") + std::string("{\"zones\": ") + std::to_string(table[k].zones) +
         ", \"reduction\": " + number_text(table[k].reduction) + ", \"expected\": " + number_text(table[k].expected) +
         "}";
  }
  return o + "]";
}

// Put together by hand, which works without escaping because the fixed keys are the only strings
// and all values are numbers. Merges {1, 2} and {3, 4} become [[1, 2], [3, 4]], and empty lists
// become [].
std::string zones_json(const zonation::Zonation& zones, const std::vector<double>& bounds) {
  std::string o = "{\"merges\": [";
  for (std::size_t k = 0; k < zones.tree.merges.size(); ++k) {
    o += (k == 0 ? "[" : ", [") + std::to_string(zones.tree.merges[k][0]) + ", " +
         std::to_string(zones.tree.merges[k][1]) + "]";
  }
  o += "],\n \"heights\": [";
  for (std::size_t k = 0; k < zones.tree.heights.size(); ++k) {
    o += (k == 0 ? "" : ", ") + number_text(zones.tree.heights[k]);
  }
  o += "],\n \"broken_stick\": " + broken_stick_json(zones.broken_stick);
  o += ",\n \"zones\": " + std::to_string(zones.zones) + ",\n \"boundaries\": [";
  for (std::size_t k = 0; k < bounds.size(); ++k) o += (k == 0 ? "" : ", ") + number_text(bounds[k]);
  o += "]}\n";
  return o;
}

// A const object at namespace scope would be private to this file; the extern declaration in the
// included header is what makes it visible to others.
const Subcommand kZonesSubcommand{
    "zones",
    "cmndata zones INPUT... -o ZONES.STR [--columns LIST] [--transform none|sqrt|scale]\n"
    "              [--zones N] [--json FILE] [--skip-missing] [--depth COLUMN] [--missing V] [-j N]\n",
    "  zones     the zones of a core by constrained clustering of its rows and the\n"
    "            broken stick, as a strat file; several inputs: DIR/NAME.STR each\n",
    kOptions,
    run,
};

}  // namespace cmndata
