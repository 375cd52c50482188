/*
 * Reads each data set once, from its first row to its last, into a Summary and renders that as
 * text or JSON. Only summarize reads rows; the formatting functions work from the finished
 * Summary, so the long and the one-line forms draw on the same counts. One input gets the long
 * form, several get a line each, and warnings about drawing travel as notes beside the text. With
 * --zones the values are also kept in memory until the zones are computed, and a reason for having
 * none is recorded in the Summary.
 */
#include "interchange/info_command.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>

#include "common/code_page.h"
#include "common/stop_signals.h"
#include "interchange/driver.h"
#include "interchange/float_text.h"
#include "interchange/position.h"
#include "interchange/report.h"
#include "interchange/table_files.h"
#include "interchange/text_encoding.h"
#include "interchange/zones_command.h"
#include "plotter/loaded_data.h"

namespace cmndata {
namespace {

constexpr OptionSpec kJson{"json", 0, "", "info as one JSON object; one a line for several"};
constexpr OptionSpec kZones{"zones", 0, "",
                            "the broken stick's table of the zones that cmndata\n"
                            "zones finds in all the columns"};
constexpr const OptionSpec* kOptions[] = {&shared_option::kOutput,
                                          &shared_option::kJobs,
                                          &kJson,
                                          &kZones,
                                          &zones_option::kTransform,
                                          &shared_option::kEncoding,
                                          &shared_option::kHelp,
                                          &shared_option::kVersion};

// Each row adds one to exactly one of finite, infinite and nan and one to a single qualifier, so
// either group sums to the number of rows. min and max start at the opposite infinities and mean
// something only when finite is above 0.
struct ColumnStats {
  float min = std::numeric_limits<float>::infinity();
  float max = -std::numeric_limits<float>::infinity();
  double sum = 0;
  long finite = 0, infinite = 0, nan = 0;
  std::array<long, 8> qualifiers{};  // by code
};

// rows counts what was read, header.row_count what the file announces; the two are reported side
// by side and may differ.
struct Summary {
  std::string name;
  bool communications = false;
  TableHeader header;
  std::vector<std::string> labels;  // UTF-8, trailing blanks removed
  int rows = 0;
  long rows_with_extra = 0;
  int records_after = 0;  // records that follow the announced rows
  std::vector<ColumnStats> columns;
  std::optional<Damage> damage;
  // The rows' positions, as cmnplot places them.
  std::optional<float> least_position, most_position;
  // Carries state from row to row while summarize reads, and is kept afterwards because
  // drawing_warnings asks it for the wording.
  PositionOrder order;
  int turn_row = 0;  // the first row where the positions turn back; 0: none
  // With --zones: the zones, or why there are none.
  std::optional<zonation::Zonation> zones;
  zonation::Transform transform = zonation::Transform::none;
  // At most one of zones and no_zones is filled; without --zones both stay empty and the outputs
  // leave the subject out.
  std::string no_zones;
};

std::string float_text(float v) {
  char t[kFloatTextMax];
  // The length comes from what write_float returns, not from a null byte, so kFloatTextMax has to
  // cover the longest text it can write.
  return std::string(t, write_float(v, t));
}

// The mean of single-precision values claims no more digits than they have.
std::string mean_text(const ColumnStats& s) {
  if (s.finite == 0) return "";
  // Summed and divided in double and narrowed to float only at the end: finite values 1, 2 and 4
  // give 7 / 3, rounded once to single precision. Without the test above, a column with no finite
  // value would divide 0 by 0.
  return float_text(static_cast<float>(s.sum / static_cast<double>(s.finite)));
}

std::string unused_hex(const TableHeader& h) {
  return hex(std::string_view(reinterpret_cast<const char*>(h.unused.data()), h.unused.size()));
}

// Built by hand with each key on a line of its own. as_json_line depends on this layout: raw line
// ends and the blanks after them may stand only between tokens, never inside a string.
std::string as_json(const Summary& s) {
  const TableHeader& h = s.header;
  std::string o = "{\n  \"file\": ";
  append_json_string(o, s.name);
  if (!is_utf8(s.name)) {
    // A name that is not UTF-8 is shown with U+FFFD above; its bytes are here.
    o += ",\n  \"file_hex\": \"" + hex(s.name) + "\"";
  }
  o += ",\n  \"kind\": ";
  o += s.communications ? "\"communications file\"" : "\"data set\"";
  o += ",\n  \"rows\": " + std::to_string(s.rows) + ",\n  \"rows_announced\": " + std::to_string(h.row_count);
  if (s.records_after > 0) o += ",\n  \"records_after_announced_rows\": " + std::to_string(s.records_after);
  o += ",\n  \"positions\": ";
  // least_position and most_position are set at the same row, so testing one is enough before
  // reading both.
  if (s.least_position) {
    o += "{\"least\": " + float_text(*s.least_position) + ", \"most\": " + float_text(*s.most_position) +
         ", \"in_order\": " + (s.turn_row == 0 ? "true" : "false") + "}";
  } else {
    o += "null";
  }
  o += ",\n  \"columns\": " + std::to_string(h.column_count) + ",\n  \"labels\": [";
  for (std::size_t i = 0; i < s.labels.size(); ++i) {
    if (i > 0) o += ", ";
    append_json_string(o, s.labels[i]);
  }
  o += "],\n  \"header_unused\": \"" + unused_hex(h) + "\"";
  o += ",\n  \"header_bytes_beyond_fields\": " + std::to_string(h.bytes_passed_over);
  o += ",\n  \"rows_with_bytes_beyond_fields\": " + std::to_string(s.rows_with_extra);
  o += ",\n  \"column_summaries\": [";
  for (std::size_t c = 0; c < s.columns.size(); ++c) {
    const ColumnStats& st = s.columns[c];
    o += c == 0 ? "\n    {" : ",\n    {";
    o += "\"column\": " + std::to_string(c + 1) + ", \"label\": ";
    append_json_string(o, s.labels[c]);
    if (st.finite > 0) {
      o += ", \"min\": " + float_text(st.min) + ", \"max\": " + float_text(st.max) + ", \"mean\": " + mean_text(st);
    } else {
      // JSON has no infinity, so the starting values of min and max must not be printed for a
      // column without finite values.
      o += ", \"min\": null, \"max\": null, \"mean\": null";
    }
    o += ", \"finite\": " + std::to_string(st.finite) + ", \"infinite\": " + std::to_string(st.infinite) +
         ", \"nan\": " + std::to_string(st.nan) + ", \"qualifiers\": {";
    // All eight codes are written, zeros too, so a script finds the same keys in each column. The
    // character goes through append_json_string in case it needs escaping.
    for (std::size_t q = 0; q < 8; ++q) {
      if (q > 0) o += ", ";
      append_json_string(o, std::string(1, dataset::qualifier_table[q]));
      o += ": " + std::to_string(st.qualifiers[q]);
    }
    o += "}}";
  }
  // Without columns the array closes at once as [], otherwise the bracket gets its own line.
  o += s.columns.empty() ? "]" : "\n  ]";
  if (s.zones) {
    o += ",\n  \"zones\": " + std::to_string(s.zones->zones) +
         ",\n  \"broken_stick\": " + broken_stick_json(s.zones->broken_stick);
  } else if (!s.no_zones.empty()) {
    o += ",\n  \"zones\": null,\n  \"no_zones\": ";
    append_json_string(o, s.no_zones);
  }
  o += ",\n  \"damage\": ";
  if (s.damage) {
    o += "{\"row\": " + std::to_string(s.damage->row) + ", \"offset\": " + std::to_string(s.damage->offset) +
         ", \"what\": ";
    append_json_string(o, s.damage->what);
    o += "}";
  } else {
    o += "null";
  }
  o += "\n}\n";
  return o;
}

// What the rows announced and found say, when records follow the announced ones.
std::string records_after_text(const Summary& s) {
  const bool one = s.records_after == 1;
  return std::to_string(s.records_after) + (one ? " record follows" : " records follow") +
         " the announced rows; no reader of the announced count takes " + (one ? "it" : "them");
}

std::string as_text(const Summary& s) {
  const TableHeader& h = s.header;
  // Labels and names reach a terminal: their control bytes are shown, never sent.
  std::string o = shown_whole(s.name) + ": " + (s.communications ? "communications file" : "data set") + "\n";
  o += "rows:    " + std::to_string(s.rows) + " found, " + std::to_string(h.row_count) + " announced\n";
  if (s.records_after > 0) o += records_after_text(s) + "\n";
  if (s.least_position) {
    o += "positions: " + float_text(*s.least_position) + " to " + float_text(*s.most_position) +
         (s.turn_row == 0 ? ", in order\n" : ", turning back at row " + std::to_string(s.turn_row) + "\n");
  }
  o += "columns: " + std::to_string(h.column_count) + "\n";
  o += "header's unused bytes: ";
  // hex is called a byte at a time to get blanks between the bytes: 00 and 12 print as 00 12 here,
  // and as 0012 from unused_hex.
  for (std::size_t i = 0; i < h.unused.size(); ++i) {
    if (i > 0) o += ' ';
    o += hex(std::string_view(reinterpret_cast<const char*>(&h.unused[i]), 1));
  }
  o += "\n";
  if (h.bytes_passed_over > 0) o += "bytes beyond the header's fields: " + std::to_string(h.bytes_passed_over) + "\n";
  if (s.rows_with_extra > 0) o += "rows with bytes beyond their fields: " + std::to_string(s.rows_with_extra) + "\n";
  for (std::size_t c = 0; c < s.columns.size(); ++c) {
    const ColumnStats& st = s.columns[c];
    o += "column " + std::to_string(c + 1) + " '" + shown_whole(s.labels[c]) + "': ";
    if (st.finite > 0) {
      o += "min " + float_text(st.min) + ", max " + float_text(st.max) + ", mean " + mean_text(st);
    } else {
      o += "no finite value";
    }
    if (st.infinite > 0) o += ", " + std::to_string(st.infinite) + " infinite";
    if (st.nan > 0) o += ", " + std::to_string(st.nan) + " NaN";
    std::string qs;
    // Starts at 1, unlike the JSON: a column whose values all have code 0 is reported as having no
    // qualifiers.
    for (std::size_t q = 1; q < 8; ++q) {
      if (st.qualifiers[q] == 0) continue;
      qs += (qs.empty() ? "" : " ") + std::string(1, dataset::qualifier_table[q]) + "=" +
            std::to_string(st.qualifiers[q]);
    }
    o += qs.empty() ? "; no qualifiers\n" : "; qualifiers " + qs + "\n";
  }
  if (s.damage) {
    o += "damage: row " + std::to_string(s.damage->row) + " at byte " + std::to_string(s.damage->offset) + ": " +
         s.damage->what + "\n";
  }
  if (s.zones) o += broken_stick_text(*s.zones, s.transform);
  if (!s.no_zones.empty()) o += "zones: none: " + s.no_zones + "\n";
  return o;
}

// "A.SET: data set, 2 rows found, 3 announced, 2 columns; damage: row 3 at byte 80: ..."
std::string as_line(const Summary& s) {
  std::string o = shown_whole(s.name) + ": " + (s.communications ? "communications file" : "data set") + ", " +
                  std::to_string(s.rows) + " rows found, " + std::to_string(s.header.row_count) + " announced, " +
                  std::to_string(s.header.column_count) + " columns";
  if (s.records_after > 0) o += "; " + records_after_text(s);
  if (s.zones) o += "; " + std::to_string(s.zones->zones) + " zones by the broken stick";
  if (s.damage) {
    o += "; damage: row " + std::to_string(s.damage->row) + " at byte " + std::to_string(s.damage->offset) + ": " +
         s.damage->what;
  }
  return o + "\n";
}

// The object of as_json on one line, for JSON Lines. A line end inside a
// string is already written as \n, so every raw one is layout.
std::string as_json_line(const Summary& s) {
  const std::string pretty = as_json(s);
  std::string o;
  o.reserve(pretty.size());
  for (std::size_t i = 0; i < pretty.size(); ++i) {
    // A line end is dropped together with the blanks that indent the next line, so an opening
    // brace is followed directly by its first key.
    if (pretty[i] != '\n') {
      o += pretty[i];
      continue;
    }
    while (i + 1 < pretty.size() && pretty[i + 1] == ' ') ++i;
    // Puts one blank back after a comma, so that "rows": 2, and the key on the next line do not
    // run together. The final line end of the pretty form is dropped like the others and added
    // again on return.
    if (!o.empty() && o.back() == ',') o += ' ';
  }
  return o + "\n";
}

// Reads the whole table behind `path` into its summary.
Summary summarize(const std::string& path, const ByteDecoder& decoder, std::optional<zonation::Transform> zones) {
  // Makes a single pass over the source. Counts and ranges are updated row by row, so the table
  // itself is held in memory only when zones are asked for.
  Summary s;
  s.name = input_name(path);
  const std::unique_ptr<TableSource> source = open_table(path, s.name);
  s.communications = source->communications_file();
  s.header = source->header();
  const int columns = s.header.column_count;
  for (int c = 0; c < columns; ++c) {
    const Label& l = s.header.labels[static_cast<std::size_t>(c)];
    s.labels.push_back(decoder.decode(trim_trailing_blanks(std::string_view(l.data(), l.size()))));
  }
  s.columns.resize(static_cast<std::size_t>(columns));
  dataset::Row row;
  // One vector per column with --zones, otherwise none; values.size() is then 0, which also skips
  // the loop that looks for missing values.
  std::vector<std::vector<double>> values(zones ? static_cast<std::size_t>(columns) : 0);
  while (source->next(row)) {
    cmn::throw_if_stop_requested();
    ++s.rows;
    for (std::size_t c = 0; c < values.size(); ++c) {
      const float v = row.values[c];
      // Only the first cell without a finite value is named, as later ones find no_zones filled.
      // Reading goes on, because the other statistics still need all the rows.
      if (!std::isfinite(v) && s.no_zones.empty()) {
        s.no_zones = "row " + std::to_string(s.rows) + ", column '" + shown(s.labels[c]) +
                     "' has no value (cmndata zones --skip-missing leaves such rows out)";
      }
      values[c].push_back(v);
    }
    // A row whose identifier gives no position still counts in rows and in the column statistics,
    // but leaves the range and the order alone.
    if (const std::optional<float> p = plot_position(row.identifier)) {
      // rows has already been raised for this row, so turn_row counts from 1 and 0 stays free to
      // mean none.
      if (s.order.turns_back_at(*p)) s.turn_row = s.rows;
      s.least_position = s.least_position ? std::min(*s.least_position, *p) : *p;
      s.most_position = s.most_position ? std::max(*s.most_position, *p) : *p;
    }
    if (row.bytes_passed_over > 0) ++s.rows_with_extra;
    for (int c = 0; c < columns; ++c) {
      ColumnStats& st = s.columns[static_cast<std::size_t>(c)];
      const float v = row.values[static_cast<std::size_t>(c)];
      // NaN and infinity are kept out of the sum: a single infinity would make the mean infinite,
      // and two of opposite sign would make it NaN.
      if (std::isnan(v)) {
        ++st.nan;
      } else if (std::isinf(v)) {
        ++st.infinite;
      } else {
        ++st.finite;
        st.sum += v;
        // Two separate tests, not an else: the first finite value must set both ends. A first
        // value of 3 is below infinity and above minus infinity, so min and max both become 3.
        if (v < st.min) st.min = v;
        if (v > st.max) st.max = v;
      }
      // A qualifier byte without a code is counted under code 0, which keeps the index inside the
      // array of eight.
      const int code = dataset::qualifier_code(row.qualifiers[static_cast<std::size_t>(c)]).value_or(0);
      ++st.qualifiers[static_cast<std::size_t>(code)];
    }
  }
  // Asked only after next has returned false, so that the answers cover the whole reading.
  s.damage = source->damage();
  s.records_after = source->records_after_announced();
  if (zones && s.no_zones.empty()) {
    s.transform = *zones;
    zonation::Matrix m(static_cast<std::size_t>(s.rows), values.size());
    // Each column is copied as one run starting at its row 0, which relies on Matrix keeping the
    // values of a column next to each other.
    for (std::size_t c = 0; c < values.size(); ++c) std::copy(values[c].begin(), values[c].end(), &m.at(0, c));
    // Swapping with an empty temporary gives the memory back at once, where clear() could leave
    // the inner storage's owner with its capacity. The table is then held once, not twice, while
    // zonate works.
    std::vector<std::vector<double>>().swap(values);
    if (m.columns == 0) {
      s.no_zones = "no columns to tell the rows apart by";
    } else if (m.rows == 0) {
      s.no_zones = "no rows";
    } else {
      try {
        // The matrix is moved in and must not be used afterwards. Only a SizeError is turned into
        // a reason for having no zones; other exceptions end this input's job.
        s.zones = zonation::zonate(std::move(m), *zones);
      } catch (const zonation::SizeError& e) {
        s.no_zones = e.what();
      }
    }
  }
  return s;
}

// What cmnplot cannot draw as the data set stands, said before anyone tries.
std::vector<std::string> drawing_warnings(const Summary& s) {
  // The three checks are independent, so one data set can get several notes. A count equal to a
  // cmnplot limit is still accepted: only a larger one is reported.
  std::vector<std::string> notes;
  const std::string name = shown_whole(s.name) + ": warning: ";
  if (s.turn_row != 0) {
    notes.push_back(name + "the positions turn back at row " + std::to_string(s.turn_row) + " " + s.order.warning());
  }
  if (s.header.column_count > cmnplot::kMaxColumns) {
    notes.push_back(name + std::to_string(s.header.column_count) + " columns: cmnplot draws at most " +
                    std::to_string(cmnplot::kMaxColumns) + "; choose them with export --columns");
  }
  if (s.rows > cmnplot::kMaxRows) {
    notes.push_back(name + std::to_string(s.rows) + " rows: cmnplot draws at most " +
                    std::to_string(cmnplot::kMaxRows));
  }
  return notes;
}

// No name means the default code page; a name that is not known is refused, never replaced by the
// default.
cmn::CodePage encoding_named(const std::optional<std::string>& name) {
  if (!name) return cmn::kDefaultCodePage;
  if (auto page = cmn::code_page_named(*name)) return *page;
  throw UsageError("unknown encoding '" + shown(*name) + "' (cp437, cp850 or latin1)");
}

int run(const ParsedOptions& line, std::ostream& err) {
  RunPlan plan;
  plan.inputs = line.operands();
  if (plan.inputs.empty()) throw UsageError("info needs the data set to read");
  // Standard input can be consumed only once, so - is accepted only when it is the sole input.
  if (plan.inputs.size() > 1) {
    for (const std::string& i : plan.inputs) {
      if (i == "-") throw UsageError("standard input ('-') can be read only as the one input of info or export");
    }
  }
  plan.shared_output = line.value(shared_option::kOutput).value_or("-");
  if (const auto jobs = line.value(shared_option::kJobs)) plan.jobs = jobs_value(*jobs);
  const bool json = line.has(kJson);
  if (line.has(zones_option::kTransform) && !line.has(kZones)) throw UsageError("--transform goes with --zones");
  // transform_of is asked only with --zones; an empty optional is what tells summarize to leave
  // the zones out.
  const std::optional<zonation::Transform> zones = line.has(kZones) ? std::optional(transform_of(line)) : std::nullopt;
  // Built once and shared by the jobs through a const reference, so an unknown encoding is refused
  // before any data set is opened.
  const ByteDecoder decoder(encoding_named(line.value(shared_option::kEncoding)));
  const bool one = plan.inputs.size() == 1;
  return drive(
      plan,
      [&](std::size_t i, unsigned) {
        const Summary s = summarize(plan.inputs[i], decoder, zones);
        cmn::JobOutput out;
        // The number of inputs picks the long or the one-line form, and --json picks the notation.
        // Two inputs with --json therefore give two lines of JSON, each an object of its own.
        out.text = one ? (json ? as_json(s) : as_text(s)) : (json ? as_json_line(s) : as_line(s));
        out.notes = drawing_warnings(s);
        return out;
      },
      err);
}

}  // namespace

// The header's extern declaration gives this const external linkage; without it the name would be
// private to this file.
const Subcommand kInfoSubcommand{
    "info",
    "cmndata info DATASET... [--json] [--zones [--transform T]] [--encoding E] [-o FILE] [-j N]\n",
    "  info      what a data set holds: counts, labels, per column the range,\n"
    "            the mean and the qualifiers; the header's unused bytes; damage.\n"
    "            Several data sets: one line each\n",
    kOptions,
    run,
};

}  // namespace cmndata
