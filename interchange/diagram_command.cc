/*
 * Draws strip diagrams from tables, one picture for each input. run turns the command line into a
 * single Request, has the plan checked by check_outputs, reads once what the tables share (a zone
 * file, a descriptor, an age table) and then gives drive a job that calls draw_one for each table.
 * draw_one reads the table by its kind, puts titles in place of the column names, resolves groups
 * and styles against those names, lays the diagram out, draws it into memory and only then writes
 * the file. The jobs share the Request, the zones and the ages as const; what differs by table
 * goes into draw_one's own copy of the options, so a job must not write back to the Request.
 */
#include "interchange/diagram_command.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>

#include "common/code_page.h"
#include "common/failure.h"
#include "common/output_file.h"
#include "diagram/diagram.h"
#include "diagram/pdf_drawing.h"
#include "interchange/driver.h"
#include "interchange/import/wide_table.h"
#include "interchange/output_folder.h"
#include "interchange/position.h"
#include "interchange/report.h"
#include "interchange/sidecar/descriptor_reader.h"
#include "interchange/table_files.h"
#include "interchange/table_options.h"
#include "plotter/stop.h"
#include "plotter/strat_loader.h"
#include "viewer/cairo_surface.h"
#include "viewer/command_line.h"
#include "viewer/hpgl_surface.h"
#include "viewer/svg_surface.h"
#include "zonation/zones.h"

namespace cmndata {
namespace {

// Each spec is both the help text and the key by which run asks for the option's value, so a new
// option needs its constant, an entry in kOptions and a reading in run. The defaults told here are
// set elsewhere: svg and 150 in Request, 'Depth' in run. A changed default has to change in both
// places.
constexpr OptionSpec kFormat{"format", 'f', "F", "svg (default), pdf, png or hpgl"};
constexpr OptionSpec kDpi{"dpi", 0, "N", "a PNG's pixels per inch (default 150)"};
constexpr OptionSpec kDepth{"depth", 0, "COLUMN", "a table's depth column, by name or number (default: the first)"};
constexpr OptionSpec kPosition{"position", 0, "COLUMN", "the same as --depth"};
constexpr OptionSpec kMissing{"missing", 0, "TEXT",
                              "a CSV's cells of TEXT are gaps, as empty and NA cells are\n"
                              "(a number: cells of that value)"};
constexpr OptionSpec kGaps{"gaps", 0, "Q", "a data set's cells of qualifier Q are gaps, as empty cells are"};
constexpr OptionSpec kWidths{"widths", 0, "W",
                             "range (each strip its column's range, the default),\n"
                             "percent (as wide as each column's largest value on one\n"
                             "scale) or equal (each strip as wide, from 0)"};
constexpr OptionSpec kStyle{"style", 0, "S",
                            "line, silhouette, bars or points, for all columns or\n"
                            "NAMES=STYLE for some (columns or groups), ';' between"};
constexpr OptionSpec kExaggerate{"exaggerate", 0, "N", "a light silhouette of the values times N behind each curve"};
constexpr OptionSpec kZones{"zones", 0, "FILE",
                            "zones from a strat file, or 'coniss': by constrained\n"
                            "clustering, with its dendrogram as the last strip"};
constexpr OptionSpec kLabels{"labels", 0, "A", "the column names at 90 (default) or 45 degrees"};
constexpr OptionSpec kItalic{"italic", 0, "", "the column names in italics (taxa)"};
constexpr OptionSpec kGroups{"groups", 0, "LIST", "headers over groups of columns: 'Trees=1-8,Herbs=9-'"};
constexpr OptionSpec kTitle{"title", 0, "TEXT", "a title above the diagram"};
constexpr OptionSpec kDepthLabel{"depth-label", 0, "TEXT", "the depth axis's title (default 'Depth')"};
constexpr OptionSpec kAge{"age", 0, "COLUMN", "an age axis beside depth from this column of the table"};
constexpr OptionSpec kAgeTable{"age-table", 0, "FILE", "an age axis from FILE's depth,age rows, linear between them"};
constexpr OptionSpec kPage{"page", 0, "W,H", "a page of W by H millimetres (default: as the table needs)"};
constexpr OptionSpec kMinWidth{"min-width", 0, "MM", "the narrowest strip (default 3 mm)"};
constexpr OptionSpec kSort{"sort", 0, "", "the rows in depth order (else depths that turn back are refused)"};
constexpr OptionSpec kFont{"font", 0, "F", "sans (default) or stroke, the plotter's font (HP-GL: always)"};
constexpr const OptionSpec* kOptions[] = {&shared_option::kOutput,
                                          &shared_option::kJobs,
                                          &kFormat,
                                          &kDpi,
                                          &kDepth,
                                          &kPosition,
                                          &table_option::kColumns,
                                          &table_option::kDelimiter,
                                          &table_option::kDecimal,
                                          &shared_option::kEncoding,
                                          &kMissing,
                                          &kGaps,
                                          &shared_option::kMeta,
                                          &kWidths,
                                          &kStyle,
                                          &kExaggerate,
                                          &kZones,
                                          &kLabels,
                                          &kItalic,
                                          &kGroups,
                                          &kTitle,
                                          &kDepthLabel,
                                          &kAge,
                                          &kAgeTable,
                                          &kPage,
                                          &kMinWidth,
                                          &kSort,
                                          &kFont,
                                          &shared_option::kHelp,
                                          &shared_option::kVersion};

// The whole text must be one finite number. from_chars skips no blanks and takes no leading plus,
// so " 5", "+5" and "5mm" all give nullopt; it would take "inf" and "nan", which isfinite turns
// away. Callers can therefore compare the result with limits without thinking of NaN.
std::optional<double> number_of(std::string_view text) {
  double v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// Keeps empty parts: "a,,b" gives "a", "" and "b", and an empty text gives one empty part, so the
// result is never empty. The last part is taken by substr with npos, which runs to the end of the
// text.
std::vector<std::string> split(std::string_view text, char at) {
  std::vector<std::string> parts;
  for (;;) {
    const std::size_t end = text.find(at);
    parts.emplace_back(text.substr(0, end));
    if (end == std::string_view::npos) return parts;
    text.remove_prefix(end + 1);
  }
}

// Takes off blanks only; a tab at either end stays.
std::string trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

// Compares exactly, case included: "svg" is found and "SVG" is refused.
cmnview::OutputFormat format_named(std::string_view text) {
  for (cmnview::OutputFormat f : {cmnview::OutputFormat::kSvg, cmnview::OutputFormat::kPdf, cmnview::OutputFormat::kPng,
                                  cmnview::OutputFormat::kHpgl}) {
    if (cmnview::format_name(f) == text) return f;
  }
  throw UsageError("unknown format '" + shown(text) + "' (svg, pdf, png or hpgl)");
}

// An unknown name gives nullopt rather than an exception, so that resolve_names can word the
// message with the text as the user wrote it.
std::optional<diagram::Style> style_named(std::string_view text) {
  if (text == "line") return diagram::Style::line;
  if (text == "silhouette") return diagram::Style::silhouette;
  if (text == "bars") return diagram::Style::bars;
  if (text == "points") return diagram::Style::points;
  return std::nullopt;
}

// What the command line asks of every diagram, read once.
struct Request {
  cmnview::OutputFormat format = cmnview::OutputFormat::kSvg;
  double dpi = 150;
  // An empty string means that the option was not given. `zones` holds either a path or the word
  // coniss, and run and draw_one both tell the two apart by that exact word.
  std::string depth, columns, age_column, age_table, zones, style, groups;
  std::optional<char> gap_qualifier;
  cmn::CodePage encoding = cmn::kDefaultCodePage;  // of a data set's labels
  import::WideTableOptions table;                  // of a CSV; its path aside
  // A descriptor's titles by the names of their columns: a data set's
  // 8-character labels, a CSV's header names.
  std::map<std::string, std::string> titles;
  // A descriptor's units by the same names, and by the titles.
  std::map<std::string, std::string> units;
  // What a data set's positions were multiplied by when import made them
  // from a table's depths.
  double depth_scale = 1;
  // The options that are the same for every table. draw_one copies them and fills in the groups,
  // styles, zones and dendrogram, which depend on the table's own columns and rows.
  diagram::DiagramOptions options;
};

// A table with the warnings met while reading it. They travel together so that draw_one can hand
// them on with the finished job or attach them to a failure of the drawing.
struct ReadTable {
  diagram::DiagramTable table;
  std::vector<std::string> warnings;
};

// Strips the blanks and NULs that pad a fixed-width label and converts the rest to UTF-8: "PINUS
// " becomes "PINUS", and a label of nothing but padding becomes an empty name. Leading blanks
// stay. run makes its title keys from a descriptor's labels with this same function, so a change
// here applies to both sides of that lookup.
std::string label_text(const Label& label, cmn::CodePage page) {
  std::size_t end = label.size();
  while (end > 0 && (label[end - 1] == ' ' || label[end - 1] == '\0')) --end;
  return cmn::to_utf8(page, std::string_view(label.data(), end));
}

// A data set or a communications file: depth is the position cmnplot places
// the row by.
ReadTable read_data_set(const std::string& path, const Request& request) {
  std::unique_ptr<TableSource> source = open_table(path, path);
  // The header is a reference into `source`, which has to outlive its use.
  const TableHeader& header = source->header();
  ReadTable read;
  const int columns = header.column_count;
  for (int c = 0; c < columns; ++c) read.table.names.push_back(label_text(header.labels[c], request.encoding));
  read.table.columns.resize(columns);
  dataset::Row row;
  while (source->next(row)) {
    const std::optional<float> position = plot_position(row.identifier);
    // A row without a position still gets an entry, NaN, because depth and each column must stay
    // equally long. The division undoes the scale that import applied: with a scale of 10,
    // position 1250 is depth 125.
    read.table.depth.push_back(position ? *position / request.depth_scale : std::nan(""));
    for (int c = 0; c < columns; ++c) {
      // With no --gaps the optional is empty and no cell becomes a gap here. A gap is stored as
      // NaN, so the value that stood in the cell is lost from here on.
      const bool gap = request.gap_qualifier && row.qualifiers[c] == *request.gap_qualifier;
      read.table.columns[c].push_back(gap ? std::nan("") : static_cast<double>(row.values[c]));
    }
  }
  // next() returns false both after the last row and at damage, so damage() must be asked to tell
  // them apart. Damage is a warning and no failure: the rows read before it go on to be drawn.
  if (const auto& damage = source->damage()) {
    read.warnings.push_back(path + ": warning: " + damage->what + " (row " + std::to_string(damage->row) +
                            "): the rows before it are drawn");
  }
  return read;
}

bool is_data_set(const std::string& path) {
  // Looks at the first byte only and closes the file again; the reader chosen opens it anew. An
  // empty file, or one that cannot be opened, gives false and so goes to read_wide.
  std::ifstream in(path, std::ios::binary);
  char first = 0;
  return in.get(first) && static_cast<unsigned char>(first) == 0x4B;
}

// The column named or numbered (from 1) among `names`.
std::size_t column_index(const std::string& wanted, const std::vector<std::string>& names, const char* what) {
  // Names are tried before numbers, so a column whose name is "3" is found by "3" wherever it
  // stands. Of two columns with the same name the first is taken.
  for (std::size_t c = 0; c < names.size(); ++c) {
    if (names[c] == wanted) return c;
  }
  // The range is tested on the double before the cast, which would be undefined for a number that
  // does not fit. With 12 columns "12" gives index 11, while "0", "13" and "2.5" fall through to
  // the error.
  if (const auto n = number_of(wanted);
      n && *n >= 1 && *n <= static_cast<double>(names.size()) && *n == std::floor(*n)) {
    return static_cast<std::size_t>(*n) - 1;
  }
  throw UsageError(std::string(what) + " '" + shown(wanted) + "' is not a column of the table (" + names_listed(names) +
                   ")");
}

// Any wide table, read whole as import reads it: the depth as written,
// every value in full precision.
ReadTable read_wide(const std::string& path, const Request& request) {
  import::WideTableOptions options = request.table;
  // The options are copied because the path differs by table while the Request is shared. Depth
  // and column choice are left to the importer here; for a data set read_input makes the choice
  // itself.
  options.path = path;
  options.depth = request.depth;
  options.columns = request.columns;
  import::WideTable wide = import::read_wide_table(options);
  ReadTable read;
  read.table.depth = std::move(wide.depth);
  for (import::WideColumn& c : wide.columns) {
    read.table.names.push_back(std::move(c.name));
    read.table.columns.push_back(std::move(c.values));
  }
  if (!wide.dialect_note.empty()) read.warnings.push_back(wide.dialect_note);
  for (std::string& w : wide.warnings) read.warnings.push_back(std::move(w));
  return read;
}

ReadTable read_input(const std::string& path, const Request& request) {
  if (!is_data_set(path)) {
    ReadTable read = read_wide(path, request);
    if (!request.age_column.empty()) {
      // The age column leaves `columns` and `names` together, which keeps the two parallel. Column
      // numbers in --groups are counted after this: of A, Age, B, C with --age Age, column 2 is
      // then B. The values are moved out first, since the erase shifts the later columns down.
      const std::size_t a = column_index(request.age_column, read.table.names, "--age");
      read.table.age = std::move(read.table.columns[a]);
      read.table.columns.erase(read.table.columns.begin() + static_cast<std::ptrdiff_t>(a));
      read.table.names.erase(read.table.names.begin() + static_cast<std::ptrdiff_t>(a));
    }
    return read;
  }
  ReadTable read = read_data_set(path, request);
  diagram::DiagramTable& t = read.table;
  if (!request.columns.empty()) {
    std::vector<std::string> names;
    std::vector<std::vector<double>> columns;
    // The choice is made before --age is looked up, so an age column has to be among the chosen
    // columns, and an age column given by number is counted within the choice. Names and values
    // are rebuilt in the same loop and so stay in step.
    for (const ChosenColumn& chosen : choose_columns(request.columns, t.names, false)) {
      names.push_back(t.names[chosen.index]);
      columns.push_back(std::move(t.columns[chosen.index]));
    }
    t.names = std::move(names);
    t.columns = std::move(columns);
  }
  if (!request.age_column.empty()) {
    const std::size_t a = column_index(request.age_column, t.names, "--age");
    t.age = std::move(t.columns[a]);
    t.columns.erase(t.columns.begin() + static_cast<std::ptrdiff_t>(a));
    t.names.erase(t.names.begin() + static_cast<std::ptrdiff_t>(a));
  }
  return read;
}

// The zones of a strat file, as cmnplot reads it.
std::vector<diagram::Zone> strat_zones(const std::string& path) {
  // A Stop from the plotter's loader is turned into a Failure here because the handlers in run
  // catch Failure and DiagramError, not Stop. The path is put in front, so the message names the
  // file.
  try {
    cmnplot::TextFile file = cmnplot::TextFile::open(path, "strat file", {}, cmnplot::NameForm::host);
    cmnplot::StrataData strata;
    cmnplot::load_strata(file, strata);
    std::vector<diagram::Zone> zones;
    // The strata arrays are used from index 1 up to and including stratum_count; element 0 is not
    // read.
    for (int k = 1; k <= strata.stratum_count; ++k) {
      zones.push_back({strata.stratum_names[k], strata.stratum_start[k], strata.stratum_end[k]});
    }
    return zones;
  } catch (const cmnplot::Stop& stop) {
    throw cmn::Failure(path + ": " + stop.message() + " " + stop.place());
  }
}

// Zones by constrained clustering of the square roots of the values (as
// percentages are clustered), the broken stick choosing how many.
void coniss_zones(const diagram::DiagramTable& table, diagram::DiagramOptions& options, const std::string& name) {
  // `order` maps a place in the clustering to a row of the table. It is the identity unless --sort
  // was given; then the rows go by depth, and rows of equal depth keep their order in the file.
  // The matrix, the depths and the leaves of the dendrogram all count by these places, not by
  // table rows.
  std::vector<std::size_t> order(table.depth.size());
  for (std::size_t r = 0; r < order.size(); ++r) order[r] = r;
  if (options.sort) {
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return table.depth[a] < table.depth[b]; });
  }
  bool any_negative = false;
  zonation::Matrix m(order.size(), table.columns.size());
  for (std::size_t c = 0; c < table.columns.size(); ++c) {
    for (std::size_t k = 0; k < order.size(); ++k) {
      const double v = table.columns[c][order[k]];
      // One empty cell refuses the whole table, since a NaN would run through the distances
      // between rows. The row told is order[k] + 1, its 1-based place in the table as read, so
      // that it can be found even when --sort has moved it.
      if (!std::isfinite(v)) {
        throw cmn::Failure(name + ": --zones coniss needs every cell: column " + table.names[c] + ", row " +
                           std::to_string(order[k] + 1) + " has no value");
      }
      any_negative = any_negative || v < 0;
      m.at(k, c) = v;
    }
  }
  if (order.size() < 2) throw cmn::Failure(name + ": --zones coniss needs at least two rows");
  zonation::Zonation z;
  try {
    // A single negative value anywhere switches the whole matrix from square roots to scaling,
    // because a square root needs values of 0 or more. The matrix is given away here and must not
    // be used afterwards.
    z = zonation::zonate(std::move(m), any_negative ? zonation::Transform::scale : zonation::Transform::sqrt);
  } catch (const std::exception& e) {
    throw cmn::Failure(name + ": --zones coniss: " + e.what());
  }
  std::vector<double> depths;
  // The depths are listed in clustering order, so that the places in z.starts refer to the right
  // ones.
  for (std::size_t r : order) depths.push_back(table.depth[r]);
  const std::vector<double> bounds = zonation::zone_bounds(depths, z.starts);
  // Neighbouring bounds make one zone, so n + 1 bounds give n zones: 0, 40, 100 gives Z1 from 0 to
  // 40 and Z2 from 40 to 100. Writing k + 1 < size() rather than k < size() - 1 keeps an empty
  // list from wrapping round.
  for (std::size_t k = 0; k + 1 < bounds.size(); ++k) {
    options.zones.push_back({"Z" + std::to_string(k + 1), bounds[k], bounds[k + 1]});
  }
  diagram::Dendrogram tree;
  const std::size_t rows = order.size();
  for (std::size_t k = 0; k < z.tree.merges.size(); ++k) {
    // Turns signed merge numbers into one run of indexes. A negative number is a single row and a
    // positive one an earlier merge, both counted from 1; rows take 0 to rows - 1 and merges
    // follow them. With 5 rows, -3 becomes 2, 1 becomes 5 and 2 becomes 6.
    auto index = [&](long named) {
      return named < 0 ? static_cast<std::size_t>(-named - 1) : rows + static_cast<std::size_t>(named - 1);
    };
    tree.merges.push_back({index(z.tree.merges[k][0]), index(z.tree.merges[k][1]), z.tree.heights[k]});
  }
  options.dendrogram = std::move(tree);
}

// --style and --groups name columns and groups; each column gets its style.
void resolve_names(const Request& request, const diagram::DiagramTable& table, diagram::DiagramOptions& options) {
  // Groups are resolved before styles because a style may name a group. draw_one calls this once
  // the titles are in place, so names given to --style are compared with the names as drawn, not
  // with a data set's short labels.
  const std::size_t n = table.names.size();
  if (!request.groups.empty()) {
    for (const std::string& part : split(request.groups, ',')) {
      const std::size_t equals = part.find('=');
      if (equals == std::string::npos || equals == 0) {
        throw UsageError("--groups takes NAME=FIRST-LAST, ... ('Trees=1-8,Herbs=9-'), not '" + shown(part) + "'");
      }
      const std::string range = part.substr(equals + 1);
      const std::size_t dash = range.find('-');
      const auto first = number_of(range.substr(0, dash));
      // A range has three forms. With 12 columns "9-" runs from 9 to 12, "3-5" is as written, and
      // "4" alone is the one column 4.
      const auto last = dash == std::string::npos  ? first
                        : dash + 1 == range.size() ? std::optional<double>(static_cast<double>(n))
                                                   : number_of(range.substr(dash + 1));
      if (!first || !last || *first < 1 || *last < *first || *last > static_cast<double>(n) ||
          *first != std::floor(*first) || *last != std::floor(*last)) {
        throw UsageError("--groups: '" + shown(range) + "' is not a range of the columns 1 to " + std::to_string(n));
      }
      for (const diagram::ColumnGroup& g : options.groups) {
        // g.last counts from 0, so g.last + 1 is the earlier group's last column as the user
        // counts. Groups must therefore come in rising order without overlap: after Trees=1-8 a
        // group may start at 9 or later, and 8 is refused. Columns between groups may be left out.
        if (static_cast<double>(g.last) + 1 >= *first) {
          throw UsageError("--groups: " + part.substr(0, equals) + " starts within or before the group before it");
        }
      }
      // Stored from 0 with both ends included, so 1-8 becomes 0 to 7. The checks above have shown
      // that both numbers are whole and within the columns, which the casts rely on.
      options.groups.push_back(
          {trimmed(part.substr(0, equals)), static_cast<std::size_t>(*first) - 1, static_cast<std::size_t>(*last) - 1});
    }
  }
  // One style for each column, set even when --style is absent, so that the list is always as long
  // as the names.
  options.styles.assign(n, diagram::Style::line);
  if (request.style.empty()) return;
  for (const std::string& part : split(request.style, ';')) {
    const std::size_t equals = part.find('=');
    const std::string style_text = trimmed(equals == std::string::npos ? part : part.substr(equals + 1));
    const std::optional<diagram::Style> style = style_named(style_text);
    if (!style) {
      throw UsageError("--style: unknown style '" + shown(style_text) + "' (line, silhouette, bars or points)");
    }
    // A style without names resets all the columns, so the order of the parts matters:
    // "bars;Pinus=line" leaves Pinus a line, whereas "Pinus=line;bars" makes everything bars.
    if (equals == std::string::npos) {
      options.styles.assign(n, *style);
      continue;
    }
    for (const std::string& raw : split(part.substr(0, equals), ',')) {
      const std::string name = trimmed(raw);
      // A name may fit a group and columns at once, and each match gets the style, columns of the
      // same name included. Only a name that fits nothing is an error.
      bool found = false;
      for (const diagram::ColumnGroup& g : options.groups) {
        if (g.name != name) continue;
        for (std::size_t c = g.first; c <= g.last; ++c) options.styles[c] = *style;
        found = true;
      }
      for (std::size_t c = 0; c < n; ++c) {
        if (table.names[c] == name) {
          options.styles[c] = *style;
          found = true;
        }
      }
      if (!found) {
        throw UsageError("--style: '" + shown(name) + "' is neither a column nor a group (" +
                         names_listed(table.names) + ")");
      }
    }
  }
}

// Returns the whole picture as bytes, so that draw_one opens its output only after drawing has
// succeeded. Each format works from the same layout; dpi counts for PNG alone.
std::string drawn(const diagram::DiagramTable& table, const diagram::DiagramOptions& options,
                  const diagram::Layout& layout, const Request& request) {
  switch (request.format) {
    case cmnview::OutputFormat::kSvg: {
      cmnview::SvgSurface surface(0.25);
      diagram::draw_diagram(table, options, layout, surface);
      return surface.bytes();
    }
    case cmnview::OutputFormat::kHpgl: {
      cmnview::HpglSurface surface;
      diagram::draw_diagram(table, options, layout, surface);
      return surface.bytes();
    }
    case cmnview::OutputFormat::kPdf: return diagram::pdf_of(table, options, layout);
    case cmnview::OutputFormat::kPng: {
      cmnview::CairoSettings settings;
      settings.format = cmnview::CairoFormat::kPng;
      settings.dpi = request.dpi;
      settings.pen_width_mm = 0.25;
      cmnview::CairoSurface surface(settings);
      diagram::draw_diagram(table, options, layout, surface);
      return surface.bytes();
    }
  }
  return {};
}

cmn::JobOutput draw_one(const std::string& input, const std::string& output, const Request& request,
                        const std::vector<diagram::Zone>& file_zones, const std::vector<double>& age_depths,
                        const std::vector<double>& age_values) {
  // The steps below depend on their order: titles before resolve_names, which compares names, and
  // the age column already taken out by read_input, so that it is neither styled nor clustered as
  // data.
  ReadTable read = read_input(input, request);
  read.table.units.clear();
  for (std::string& name : read.table.names) {
    // The unit is looked up before the name is overwritten, as `name` refers to the entry in the
    // table itself. One unit is pushed for each column, an empty one where none is known, to keep
    // units parallel to names.
    const auto unit = request.units.find(name);
    if (const auto title = request.titles.find(name); title != request.titles.end()) name = title->second;
    std::string u = unit != request.units.end() ? unit->second : "";
    // A name that says its unit already is not told it twice.
    if (name.ends_with("(" + u + ")")) u.clear();
    read.table.units.push_back(std::move(u));
  }
  diagram::DiagramOptions options = request.options;
  resolve_names(request, read.table, options);
  // Has to come before coniss_zones, which appends its zones to this list; the assignment would
  // wipe them. When coniss is asked for, file_zones is empty, since run reads zones only from a
  // file.
  options.zones = file_zones;
  if (!age_depths.empty()) read.table.age = diagram::ages_at(read.table.depth, age_depths, age_values);
  if (request.zones == "coniss") coniss_zones(read.table, options, input);
  std::vector<std::string> warnings = std::move(read.warnings);
  // Failures of layout and drawing carry the warnings gathered so far, which would otherwise be
  // lost with the exception. The output is opened once the bytes are complete, so a diagram that
  // cannot be laid out never gets as far as its file.
  try {
    const diagram::Layout layout = diagram::lay_out(read.table, options);
    for (const std::string& w : layout.warnings) warnings.push_back(input + ": warning: " + w);
    const std::string bytes = drawn(read.table, options, layout, request);
    cmn::OutputFile file(output);
    file.write(bytes);
    file.commit();
  } catch (const diagram::DiagramError& e) {
    throw cmn::FailureWithNotes(input + ": " + e.what(), std::move(warnings));
  } catch (const cmnview::PngPageTooLarge& e) {
    throw cmn::FailureWithNotes(input + ": " + e.what() + " (a smaller --dpi or --page draws it)", std::move(warnings));
  }
  return cmn::JobOutput{{}, std::move(warnings)};
}

int run(const ParsedOptions& line, std::ostream& err) {
  RunPlan plan;
  plan.inputs = line.operands();
  if (plan.inputs.empty()) throw UsageError("diagram needs the table to draw");
  for (const std::string& i : plan.inputs) {
    // A table is opened twice, first to look at its first byte and then to be read, which standard
    // input would not allow.
    if (i == "-") throw UsageError("diagram reads files, not standard input ('-')");
  }
  const std::optional<std::string> output = line.value(shared_option::kOutput);
  if (!output || *output == "-") throw UsageError("diagram needs -o FILE (or -o DIR for several tables)");
  if (const auto jobs = line.value(shared_option::kJobs)) plan.jobs = jobs_value(*jobs);
  // A trailing slash asks for a folder even with a single table, whether or not the folder exists
  // yet. This decides both how the outputs are named and whether the extension of -o may choose
  // the format.
  const bool into_folder = plan.inputs.size() > 1 || is_folder(*output) || output->back() == '/';

  Request request;
  if (const auto f = line.value(kFormat)) {
    request.format = format_named(*f);
  } else if (!into_folder) {
    // Without -f, a single output file's extension chooses: "core.pdf" gives PDF and "core.plt"
    // HP-GL, and one that is not known leaves SVG. A dot in a folder's name does no harm:
    // "out.d/core" yields "d/core", which matches nothing.
    const std::size_t dot = output->rfind('.');
    const std::string extension = dot == std::string::npos ? "" : output->substr(dot + 1);
    for (cmnview::OutputFormat f :
         {cmnview::OutputFormat::kPdf, cmnview::OutputFormat::kPng, cmnview::OutputFormat::kHpgl}) {
      if (extension == cmnview::format_name(f)) request.format = f;
    }
    if (extension == "plt") request.format = cmnview::OutputFormat::kHpgl;
  }
  if (const auto dpi = line.value(kDpi)) {
    const auto v = number_of(*dpi);
    if (!v || *v < 10 || *v > 2400) throw UsageError("--dpi is from 10 to 2400, not '" + shown(*dpi) + "'");
    request.dpi = *v;
  }
  // If both are given, --depth wins over --position.
  request.depth = line.value(kDepth).value_or(line.value(kPosition).value_or(""));
  request.columns = line.value(table_option::kColumns).value_or("");
  if (const auto encoding = line.value(shared_option::kEncoding)) {
    // A data set's labels are in a code page, a CSV in one of the encodings import reads.
    const auto page = cmn::code_page_named(*encoding);
    // The name is looked up in both lists, because the kind of each table is not known until it is
    // read. latin1 is in both and sets both; a name found in one list leaves the other kind's
    // default as it was.
    const auto input = import::input_encoding_named(*encoding);
    if (!page && !input) {
      throw UsageError(
          "--encoding is cp437, cp850 or latin1 for a data set, utf-8, windows-1252 or latin1 for a "
          "CSV, not '" +
          shown(*encoding) + "'");
    }
    if (page) request.encoding = *page;
    if (input) request.table.input_encoding = *input;
  }
  // dialect_of gives both a separator and a decimal sign, but only what the user wrote is copied.
  // The other keeps the importer's own setting instead of being fixed to a default.
  if (line.has(table_option::kDelimiter) || line.has(table_option::kDecimal)) {
    const csv::Dialect d = dialect_of(line);
    if (line.has(table_option::kDelimiter)) request.table.delimiter = d.separator;
    if (line.has(table_option::kDecimal)) request.table.decimal = d.decimal;
  }
  if (const auto missing = line.value(kMissing)) {
    // Kept as a text to match, and also as a number where it is one, so that -999 can stand for
    // cells of that value however they are written. For a text such as "n.d." missing_value stays
    // empty.
    request.table.missing.push_back(*missing);
    request.table.missing_value = number_of(*missing);
  }
  if (const auto q = line.value(kGaps)) {
    request.gap_qualifier = dataset::marking_qualifier_named(*q);
    if (!request.gap_qualifier)
      throw UsageError("--gaps is a qualifier, one of B L N G T H *, not '" + shown(*q) + "'");
  }
  diagram::DiagramOptions& o = request.options;
  if (const auto w = line.value(kWidths)) {
    if (*w == "range") {
      o.widths = diagram::Widths::range;
    } else if (*w == "percent") {
      o.widths = diagram::Widths::percent;
    } else if (*w == "equal") {
      o.widths = diagram::Widths::equal;
    } else {
      throw UsageError("--widths is range, percent or equal, not '" + shown(*w) + "'");
    }
  }
  request.style = line.value(kStyle).value_or("");
  if (const auto e = line.value(kExaggerate)) {
    const auto v = number_of(*e);
    if (!v || !(*v > 1) || *v > 1000) throw UsageError("--exaggerate is a factor above 1, not '" + shown(*e) + "'");
    o.exaggerate = *v;
  }
  request.zones = line.value(kZones).value_or("");
  if (const auto a = line.value(kLabels)) {
    if (*a != "90" && *a != "45") throw UsageError("--labels is 90 or 45, not '" + shown(*a) + "'");
    o.label_angle = *a == "90" ? 90 : 45;
  }
  o.italic_labels = line.has(kItalic);
  request.groups = line.value(kGroups).value_or("");
  o.title = line.value(kTitle).value_or("");
  o.depth_label = line.value(kDepthLabel).value_or("Depth");
  request.age_column = line.value(kAge).value_or("");
  request.age_table = line.value(kAgeTable).value_or("");
  if (!request.age_column.empty() && !request.age_table.empty()) {
    throw UsageError("--age and --age-table do not go together");
  }
  if (const auto page = line.value(kPage)) {
    // Without a comma both numbers stay empty and the option is refused. number_of takes no
    // blanks, so "180,240" passes while "180, 240" does not, and "1,2,3" fails on the "2,3" left
    // after the first comma.
    const std::size_t comma = page->find(',');
    const auto w = comma == std::string::npos ? std::nullopt : number_of(page->substr(0, comma));
    const auto h = comma == std::string::npos ? std::nullopt : number_of(page->substr(comma + 1));
    if (!w || !h || !(*w > 0) || !(*h > 0) || *w > 10000 || *h > 10000) {
      throw UsageError("--page is the width and height in millimetres, W,H (180,240), not '" + shown(*page) + "'");
    }
    o.page = diagram::PageSize{*w, *h};
  }
  if (const auto m = line.value(kMinWidth)) {
    const auto v = number_of(*m);
    if (!v || !(*v > 0) || *v > 1000) throw UsageError("--min-width is millimetres above 0, not '" + shown(*m) + "'");
    o.min_strip_width = *v;
  }
  o.sort = line.has(kSort);
  if (const auto f = line.value(kFont)) {
    if (*f != "sans" && *f != "stroke") throw UsageError("--font is sans or stroke, not '" + shown(*f) + "'");
    o.face = *f == "stroke" ? diagram::Face::stroke : diagram::Face::sans;
  }
  // A pen plotter writes no text but its strokes.
  if (request.format == cmnview::OutputFormat::kHpgl) o.face = diagram::Face::stroke;

  const std::string extension = "." + std::string(cmnview::format_name(request.format));
  if (into_folder) plan.output_folders.push_back(*output);
  // Gives the output of input i, both to the plan and to the job below. The lambda holds
  // references to locals of run, the plan among them, so the plan must not be used after run
  // returns.
  plan.outputs_of = [&](std::size_t i) {
    return std::vector<std::string>{into_folder ? output_path_in(*output, plan.inputs[i], extension) : *output};
  };
  // Files read besides the tables are entered in the plan as shared inputs. This has to be done
  // before check_outputs, which is given the plan and can take account only of what it lists.
  const bool zone_file = !request.zones.empty() && request.zones != "coniss";
  if (zone_file) plan.shared_inputs.push_back(request.zones);
  if (!request.age_table.empty()) plan.shared_inputs.push_back(request.age_table);
  if (const auto meta = line.value(shared_option::kMeta)) plan.shared_inputs.push_back(*meta);
  std::vector<diagram::Zone> zones;
  std::vector<double> age_depths, age_values;
  try {
    // A status of 0 means go on. The check comes before any of the shared files is read, so a
    // refused plan costs no reading.
    if (const Refusal refusal = check_outputs(plan); refusal.status != 0) {
      say(err, refusal.message);
      return refusal.status;
    }
    if (zone_file) zones = strat_zones(request.zones);
    if (const auto meta = line.value(shared_option::kMeta)) {
      const Descriptor d = read_descriptor(*meta);
      if (d.layout == "table") {
        // The descriptor of a table of one's own: its fields are the
        // table's columns, the depth (and identifier) column among them,
        // and each data column's label is listed by its number.
        std::vector<std::string> data_fields;
        for (const std::string& field : d.field_names) {
          if (field != d.table.position && field != d.table.id) data_fields.push_back(field);
        }
        std::map<std::string, std::string> field_units;
        // The descriptor's lists may differ in length, so the loop ends with the shorter one;
        // fields beyond it have no unit.
        for (std::size_t i = 0; i < d.field_names.size() && i < d.field_units.size(); ++i) {
          field_units[d.field_names[i]] = d.field_units[i];
        }
        for (const KeptLabel& label : d.labels) {
          // Labels count data columns from 1. A column of 0 or less wraps to a huge index in this
          // subtraction, which is harmless because column >= 1 is tested before the index is used.
          const std::size_t at = static_cast<std::size_t>(label.column) - 1;
          if (label.column >= 1 && at < data_fields.size()) {
            const std::string text = label_text(label.bytes, d.code_page);
            request.titles[text] = data_fields[at];
            if (!field_units[data_fields[at]].empty()) request.units[text] = field_units[data_fields[at]];
          }
        }
        // read_data_set divides by this scale, so zero, negative and non-finite values are passed
        // over and the scale stays 1, leaving the positions as they are.
        if (d.table.scale > 0 && std::isfinite(d.table.scale)) request.depth_scale = d.table.scale;
      }
      // export's descriptor names a column by its label and titles it in
      // full, import's of a table of one's own the other way round: a
      // column is drawn under the longer of the two.
      for (std::size_t i = 0; i < d.field_names.size() && i < d.field_titles.size(); ++i) {
        const std::string& name = d.field_names[i];
        const std::string& title = d.field_titles[i];
        // The unit is filed under the name and the title, since the table may use either as its
        // header. This is done before untitled fields are skipped, so a column without a title
        // still gets its unit.
        if (i < d.field_units.size() && !d.field_units[i].empty()) {
          request.units[name] = d.field_units[i];
          if (!title.empty()) request.units[title] = d.field_units[i];
        }
        if (title.empty()) continue;
        // Lengths are compared in bytes, and a tie goes to the name. With the name "PINUS" and the
        // title "Pinus sylvestris", both keys lead to the title; with the two exchanged, both lead
        // to the name.
        const std::string& full = title.size() > name.size() ? title : name;
        request.titles[name] = full;
        request.titles[title] = full;
      }
    }
    if (!request.age_table.empty()) {
      // Only the CSV reading options are passed on. --depth, --columns, --age and the descriptor's
      // scale belong to the tables being drawn and would pick wrong columns or depths here. The
      // first column left beside the depth is taken as the age.
      Request plain;
      plain.table = request.table;
      const ReadTable ages = read_input(request.age_table, plain);
      if (ages.table.columns.empty()) throw cmn::Failure(request.age_table + ": the age table has no age column");
      age_depths = ages.table.depth;
      age_values = ages.table.columns.front();
      // Called without depths and its result dropped: it serves to have the age table refused now,
      // under its own name in the handler below, rather than once for every table drawn.
      diagram::ages_at({}, age_depths, age_values);
    }
  } catch (const cmn::Failure& e) {
    say(err, e.what());
    return kExitFailure;
  } catch (const diagram::DiagramError& e) {
    say(err, request.age_table + ": " + e.what());
    return kExitFailure;
  }
  // The jobs share the locals captured by reference, which draw_one takes as const. Each table has
  // just one output, hence front().
  return drive(
      plan,
      [&](std::size_t i, unsigned) {
        return draw_one(plan.inputs[i], plan.outputs_of(i).front(), request, zones, age_depths, age_values);
      },
      err);
}

}  // namespace

const Subcommand kDiagramSubcommand{
    "diagram",
    "cmndata diagram TABLE... -o FILE|DIR [-f svg|pdf|png|hpgl] [--widths W]\n"
    "                [--style S] [--zones FILE|coniss] [--age COLUMN] [...]\n",
    "  diagram   the strip diagram of each table (a data set, a CSV) from its own\n"
    "            values and depths: widths, silhouettes, zones, an age axis\n",
    kOptions,
    run,
};

}  // namespace cmndata
