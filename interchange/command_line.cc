/*
 * Turns the arguments into a CommandLine in passes, each relying on the one before. The arguments
 * are first split into operands and options, with option values still plain text. A request for
 * help or the version returns next, then the first operand picks the subcommand and the rest
 * become its inputs. Only then are options checked against the subcommand and their values
 * converted into its option struct. The first problem met in that order is thrown as a UsageError,
 * so the order also decides which message the user sees.
 */
#include "interchange/command_line.h"

#include <charconv>
#include <cmath>

#include "interchange/float_text.h"
#include "interchange/table.h"

namespace cmndata {
namespace {

// The options of every subcommand, with whether each takes a value.
struct OptionSpec {
  // Given::name is a view of this text, which is a literal and so outlives each parse.
  std::string_view long_name;
  // 0 for an option that has only a long form.
  char short_name;
  // When true and no value is attached, the parser takes the next argument as the value, whatever
  // it looks like.
  bool takes_value;
};

// An entry here only makes an option parse. It must also be named in allowed(), or the subcommands
// refuse it, and be read in the switch of parse_command_line, or it has no effect.
constexpr OptionSpec kOptions[] = {
    {"output", 'o', true},    {"json", 0, false},     {"layout", 0, true},  {"tsv", 0, false},
    {"encoding", 0, true},    {"meta", 0, true},      {"position", 0, true}, {"scale", 0, true},
    {"id", 0, true},          {"missing", 0, true},   {"help", 'h', false}, {"version", 0, false},
    {"jobs", 'j', true},      {"strat", 0, true},     {"strat-dir", 0, true}, {"page", 0, true},
    {"format", 'f', true},    {"keep", 0, false},
};

// Used in messages only; the words accepted are those compared in parse_command_line, and the two
// must be kept in step.
constexpr std::string_view kSubcommands = "info, export, import or plot";
// More threads than this are a typing error, not a machine.
constexpr unsigned long kMostJobs = 4096;

// One option as it was typed, kept in command line order so that a later one can override an
// earlier one. The value is empty for an option that takes none.
struct Given {
  std::string_view name;  // long name
  std::string value;
};

// The whole name must match: "out" does not find "output". Returns null for an unknown name, which
// the caller turns into a message.
const OptionSpec* find_long(std::string_view name) {
  for (const OptionSpec& o : kOptions) {
    if (o.long_name == name) return &o;
  }
  return nullptr;
}

// Entries without a short form hold 0 and are passed over; without that test a NUL character would
// match the first of them, json.
const OptionSpec* find_short(char c) {
  for (const OptionSpec& o : kOptions) {
    if (o.short_name != 0 && o.short_name == c) return &o;
  }
  return nullptr;
}

// Converts while the command line is read, so that a misspelt code page is reported before any
// data set is opened.
cmn::CodePage encoding_named(std::string_view value) {
  if (auto page = cmn::code_page_named(value)) return *page;
  throw UsageError("unknown encoding '" + std::string(value) + "' (cp437, cp850 or latin1)");
}

// The word the user types for the command, for use in messages. Command::none has no word and
// gives an empty text.
std::string_view command_name(Command command) {
  switch (command) {
    case Command::info: return "info";
    case Command::export_csv: return "export";
    case Command::import_csv: return "import";
    case Command::plot: return "plot";
    case Command::none: break;
  }
  return "";
}

// Works on long names, so -o and --output get the same answer. It looks only at whether the option
// fits the subcommand; combinations of options are checked later, in parse_command_line.
bool allowed(Command command, std::string_view option) {
  if (option == "help" || option == "version") return true;
  switch (command) {
    case Command::info: return option == "json" || option == "output" || option == "encoding" || option == "jobs";
    case Command::export_csv:
      return option == "output" || option == "layout" || option == "tsv" || option == "encoding" || option == "meta" ||
             option == "jobs";
    case Command::plot:
      return option == "output" || option == "strat" || option == "strat-dir" || option == "page" ||
             option == "format" || option == "keep" || option == "jobs";
    case Command::import_csv:
      return option == "output" || option == "tsv" || option == "encoding" || option == "meta" ||
             option == "position" || option == "scale" || option == "id" || option == "missing";
    case Command::none: return false;
  }
  return false;
}

// Splits VALUE[,Q] at the first comma: "-999,B" gives -999 with qualifier B, and "-999" alone
// keeps the default blank qualifier. A comma promises a qualifier, so "-999," is refused, and
// "1,5" is refused because 5 is not a qualifier character.
MissingValue missing_value(std::string_view text) {
  MissingValue missing;
  std::string_view number = text;
  const std::size_t comma = text.find(',');
  if (comma != std::string_view::npos) {
    number = text.substr(0, comma);
    const std::string_view q = text.substr(comma + 1);
    bool known = false;
    // Exactly one character is required, which also makes q[0] valid for the empty text after a
    // trailing comma.
    if (q.size() == 1) {
      for (char c : kQualifierCharacters) known = known || q[0] == c;
    }
    if (!known) {
      throw UsageError("--missing: the qualifier '" + std::string(q) +
                       "' is not one of the characters B L N G T H * or a blank");
    }
    missing.qualifier = q[0];
  }
  const std::optional<float> value = parse_float(number);
  if (!value) throw UsageError("--missing: '" + std::string(number) + "' is not a single-precision number");
  missing.value = *value;
  return missing;
}

// The number must fill the whole text, so "0.01m" is refused, as are a leading blank or plus sign.
// from_chars accepts "inf" and "nan", hence the test for a finite value. Negative factors are
// accepted.
double scale_value(std::string_view text) {
  double v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(v) || v == 0) {
    throw UsageError("--scale needs a finite number other than 0, not '" + std::string(text) + "'");
  }
  return v;
}

// from_chars takes no minus sign for an unsigned type, so "-1" fails instead of wrapping to a huge
// count. 0 is refused because the option structs use it for one job per core. The upper limit also
// makes the narrowing cast exact.
unsigned jobs_value(std::string_view text) {
  unsigned long n = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), n);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || n == 0 || n > kMostJobs) {
    throw UsageError("--jobs needs a whole number from 1 to " + std::to_string(kMostJobs) + ", not '" +
                     std::string(text) + "'");
  }
  return static_cast<unsigned>(n);
}

// Returns nothing instead of throwing, so that page_value can report either half of W,H with one
// message that shows the full text.
std::optional<float> positive_float(std::string_view text) {
  float v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(v) || !(v > 0)) return std::nullopt;
  return v;
}

// "10,12" gives a width of 10 and a height of 12. With "10,12,3" the second half is "12,3", which
// positive_float refuses because it is not wholly a number. The options are written only once both
// halves are good.
void page_value(std::string_view text, PlotOptions& o) {
  const std::size_t comma = text.find(',');
  const std::optional<float> w = comma == std::string_view::npos ? std::nullopt : positive_float(text.substr(0, comma));
  const std::optional<float> h = comma == std::string_view::npos ? std::nullopt : positive_float(text.substr(comma + 1));
  if (!w || !h) {
    throw UsageError("--page needs the width and height in inches, both above 0, as W,H (10,12), not '" +
                     std::string(text) + "'");
  }
  o.page_width = *w;
  o.page_height = *h;
}

// Compares with drawing_format_name, so the spelling is defined in one place. A new format has to
// be added to this list as well, or -f will not find it. Case matters: "SVG" is unknown.
DrawingFormat format_value(std::string_view text) {
  for (DrawingFormat f : {DrawingFormat::svg, DrawingFormat::pdf, DrawingFormat::png, DrawingFormat::hpgl}) {
    if (drawing_format_name(f) == text) return f;
  }
  throw UsageError("unknown format '" + std::string(text) + "' (svg, pdf, png or hpgl)");
}

}  // namespace

// The return after the switch is reached only by a value that is none of the enumerators.
std::string_view drawing_format_name(DrawingFormat format) {
  switch (format) {
    case DrawingFormat::svg: return "svg";
    case DrawingFormat::pdf: return "pdf";
    case DrawingFormat::png: return "png";
    case DrawingFormat::hpgl: return "hpgl";
  }
  return "svg";
}

// The defaults in this text, such as 10,12 for the page, svg and wide, repeat the initial values
// in the option structs and must be changed with them.
std::string_view usage_text() {
  return "Usage: cmndata info DATASET... [--json] [--encoding E] [-o FILE] [-j N]\n"
         "       cmndata export DATASET [-o FILE] [--layout wide|long] [--tsv] [--encoding E] [--meta FILE]\n"
         "       cmndata export DATASET... -o DIR [-j N] [--layout wide|long] [--tsv] [--encoding E] [--meta DIR]\n"
         "       cmndata import CSV -o DATASET [--tsv] [--encoding E] [--meta FILE]\n"
         "                      [--position COLUMN [--scale F]] [--id COLUMN] [--missing VALUE[,Q]]\n"
         "       cmndata plot DATASET... -o DIR [--strat FILE | --strat-dir DIR] [--page W,H]\n"
         "                    [-f svg|pdf|png|hpgl] [--keep] [-j N]\n"
         "Moves TESSARA data sets to and from CSV without losing a bit, and draws them.\n"
         "\n"
         "  info      what a data set holds: counts, labels, per column the range,\n"
         "            the mean and the qualifiers; the header's unused bytes; damage.\n"
         "            Several data sets: one line each\n"
         "  export    the data set (or a communications file) as CSV; several data\n"
         "            sets: each to DIR/NAME.csv (.tsv)\n"
         "  import    a CSV back to a data set, or any table of numbers into a new one\n"
         "  plot      each data set's communications file, plot file and drawing, as\n"
         "            cmnmake, cmnplot and cmnview make them, in DIR\n"
         "\n"
         "  -o, --output FILE     write to FILE, '-' for standard output (info and\n"
         "                        export default to it; import needs -o); DIR for\n"
         "                        several data sets (an existing folder, or a name\n"
         "                        ending in '/', takes one too); a missing last folder is made\n"
         "  -j, --jobs N          work on N files at once (default: one per core)\n"
         "      --json            info as one JSON object; one a line for several\n"
         "      --layout L        wide (a line per row, the default) or long (a line per value)\n"
         "      --tsv             tab-separated instead of comma-separated\n"
         "      --encoding E      code page of labels and identifiers: cp437 (default),\n"
         "                        cp850 or latin1\n"
         "      --meta FILE       export: write the JSON sidecar with what a CSV cannot\n"
         "                        hold (into DIR/NAME.json with -o DIR); import: read it\n"
         "                        and restore every byte\n"
         "      --position COLUMN the depth column, written into characters 5 to 8 of\n"
         "                        each identifier; --scale F multiplies it first\n"
         "      --id COLUMN       the column whose text makes the identifiers\n"
         "      --missing V[,Q]   the value (and qualifier) for an empty or NA cell\n"
         "      --strat FILE      plot: the strat file for every data set\n"
         "      --strat-dir DIR   plot: for CORE.SET, the strat file CORE.STR in DIR\n"
         "                        (the name's case aside) when there is one\n"
         "      --page W,H        plot: the plotting area in inches (default 10,12)\n"
         "  -f, --format F        plot: svg (default), pdf, png or hpgl\n"
         "      --keep            plot: keep NAME.CMN and NAME.PLT beside the drawing\n"
         "  -h, --help            show this help\n"
         "      --version         show the version\n"
         "\n"
         "DATASET or CSV '-' reads standard input. On a terminal, several files show\n"
         "a progress line on standard error. Exit status: 0 done, 1 a failure (a\n"
         "damaged data set: the rows before the damage are written; several files:\n"
         "the others are still done, the failures listed at the end), 2 a wrong\n"
         "command line, 128+N after signal N (Ctrl-C: 130; finished files are kept).\n";
}

// Options may stand before, between or after the operands. An unknown option, or one lacking its
// value, is thrown while splitting, even when --help is also present. A wrong value such as
// "--layout x" is not noticed until the last pass, so there --help still wins.
CommandLine parse_command_line(const std::vector<std::string>& args) {
  CommandLine line;
  std::vector<Given> given;
  std::vector<std::string> operands;
  bool options_end = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // The size test guards the reads of arg[0] and arg[1]; an empty argument thus becomes an
    // operand. After "--" a name such as "-x.set" is an operand too.
    if (options_end || arg == "-" || arg.size() < 2 || arg[0] != '-') {
      operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_end = true;
      continue;
    }
    const OptionSpec* spec = nullptr;
    std::string value;
    bool has_value = false;
    // The long form splits at the first '=', so "--output=a=b" has the value "a=b". "--output="
    // counts as having a value, an empty one, and does not reach for the next argument.
    if (arg[1] == '-') {
      std::string_view name = std::string_view(arg).substr(2);
      const std::size_t equals = name.find('=');
      if (equals != std::string_view::npos) {
        value = std::string(name.substr(equals + 1));
        has_value = true;
        name = name.substr(0, equals);
      }
      spec = find_long(name);
      if (spec == nullptr) throw UsageError("unknown option '--" + std::string(name) + "'");
      if (has_value && !spec->takes_value) throw UsageError("--" + std::string(name) + " takes no value");
    } else {
      spec = find_short(arg[1]);
      if (spec == nullptr) throw UsageError("unknown option '" + arg.substr(0, 2) + "'");
      // The rest of a short option is its value, so "-j4" gives "4" and "-o=x" gives "=x". Short
      // options cannot be joined: "-hj" is refused because -h takes no value.
      if (arg.size() > 2) {
        if (!spec->takes_value) throw UsageError("unknown option '" + arg + "'");
        value = arg.substr(2);
        has_value = true;
      }
    }
    // The next argument is taken without looking at it, which lets "-o -" name standard output. It
    // also means "-o --json" writes to a file called "--json". Advancing i keeps the value from
    // being read again as an argument.
    if (spec->takes_value && !has_value) {
      if (i + 1 >= args.size()) throw UsageError("--" + std::string(spec->long_name) + " needs a value");
      value = args[++i];
    }
    given.push_back({spec->long_name, value});
  }

  // Comes before the operands are looked at, so "--help" works without a subcommand or inputs.
  for (const Given& g : given) {
    if (g.name == "help") line.help = true;
    if (g.name == "version") line.version = true;
  }
  if (line.help || line.version) return line;

  // The first operand is read just below, so there must be one. With "-j 2 info a.set" it is
  // "info", since the 2 was taken as the value of -j.
  if (operands.empty()) throw UsageError("no subcommand (" + std::string(kSubcommands) + ")");
  const std::string& command = operands.front();
  if (command == "info") {
    line.command = Command::info;
  } else if (command == "export") {
    line.command = Command::export_csv;
  } else if (command == "import") {
    line.command = Command::import_csv;
  } else if (command == "plot") {
    line.command = Command::plot;
  } else {
    throw UsageError("unknown subcommand '" + command + "' (" + std::string(kSubcommands) + ")");
  }
  // Guarantees operands[1], which is used below as the first input.
  if (operands.size() < 2) {
    throw UsageError(std::string(command_name(line.command)) +
                     (line.command == Command::import_csv ? " needs the CSV to read" : " needs the data set to read"));
  }
  if (line.command == Command::import_csv && operands.size() > 2) {
    throw UsageError("more than one input: '" + operands[2] + "'");
  }
  const std::string& input = operands[1];
  const std::vector<std::string> inputs(operands.begin() + 1, operands.end());
  // Counts names, not distinct files: the same data set given twice makes the run one of several.
  const bool many = inputs.size() > 1;
  for (const std::string& i : inputs) {
    // Standard input can be read through only once and has no file name to derive an output name
    // from. plot therefore refuses it even as the only input.
    if ((many || line.command == Command::plot) && i == "-") {
      throw UsageError("standard input ('-') can be read only as the one input of info or export");
    }
  }

  bool position_given = false;
  bool output_given = false;
  // All names are checked before any value, so "info a.set --layout x" is told that --layout does
  // not belong to info, not that x is an unknown layout.
  for (const Given& g : given) {
    if (!allowed(line.command, g.name)) {
      throw UsageError("--" + std::string(g.name) + " does not belong to " + std::string(command_name(line.command)));
    }
  }
  // Notes what was given before any value is converted, which lets --scale stand ahead of
  // --position. Empty values are refused here because an empty meta, position or id in the option
  // structs means that the option was not given, and the request would be dropped without a word.
  for (const Given& g : given) {
    const std::string_view name = g.name;
    if (name == "output") {
      if (g.value.empty()) throw UsageError("--output needs a file name");
      output_given = true;
    }
    if (name == "position") position_given = true;
    if (name == "meta" && g.value.empty()) throw UsageError("--meta needs a file name");
    if ((name == "position" || name == "id") && g.value.empty()) {
      throw UsageError("--" + std::string(name) + " needs a column name");
    }
  }

  // In each case a repeated option overwrites the earlier one, so "-j 2 -j 8" gives 8. Each value
  // is still converted, so "-j 0 -j 8" fails on the 0.
  switch (line.command) {
    case Command::info: {
      InfoOptions& o = line.info;
      o.data_set = input;
      o.data_sets = inputs;
      for (const Given& g : given) {
        if (g.name == "jobs") o.jobs = jobs_value(g.value);
        if (g.name == "json") o.json = true;
        if (g.name == "output") o.output = g.value;
        if (g.name == "encoding") o.encoding = encoding_named(g.value);
      }
      break;
    }
    case Command::export_csv: {
      ExportOptions& o = line.export_options;
      o.data_set = input;
      o.data_sets = inputs;
      // output is "-" by default, so its value alone cannot tell whether the user named a folder;
      // output_given can.
      if (many && !output_given) throw UsageError("export of several data sets needs -o DIR");
      for (const Given& g : given) {
        // Looks at each -o, not just the last, so "-o - -o out" is refused as well.
        if (many && g.name == "output" && g.value == "-") {
          throw UsageError("export of several data sets needs -o DIR, not '-'");
        }
      }
      for (const Given& g : given) {
        if (g.name == "jobs") o.jobs = jobs_value(g.value);
        if (g.name == "output") o.output = g.value;
        if (g.name == "tsv") o.tsv = true;
        if (g.name == "encoding") o.encoding = encoding_named(g.value);
        if (g.name == "meta") o.meta = g.value;
        if (g.name == "layout") {
          if (g.value == "wide") {
            o.layout = Layout::wide;
          } else if (g.value == "long") {
            o.layout = Layout::long_layout;
          } else {
            throw UsageError("unknown layout '" + g.value + "' (wide or long)");
          }
        }
      }
      // Compares the names as typed. The default output takes part, so "--meta -" without -o is
      // refused. With several data sets, or an output ending in '/', the same folder may serve
      // both, since the files in it differ by extension.
      if (!many && !o.output.ends_with('/') && !o.meta.empty() && o.meta == o.output) throw UsageError("--meta and --output name the same file");
      break;
    }
    case Command::import_csv: {
      ImportOptions& o = line.import_options;
      o.csv = input;
      // Unlike info and export, import has no default output; o.output would stay empty.
      if (!output_given) throw UsageError("import needs -o DATASET");
      for (const Given& g : given) {
        if (g.name == "output") o.output = g.value;
        if (g.name == "tsv") o.tsv = true;
        if (g.name == "encoding") {
          o.encoding = encoding_named(g.value);
          // Keeps an encoding that was typed apart from the default one, even when both name the
          // same code page.
          o.encoding_given = true;
        }
        if (g.name == "meta") o.meta = g.value;
        if (g.name == "position") o.position = g.value;
        if (g.name == "id") o.id = g.value;
        if (g.name == "missing") o.missing = missing_value(g.value);
        if (g.name == "scale") {
          if (!position_given) throw UsageError("--scale needs --position");
          o.scale = scale_value(g.value);
          o.scale_given = true;
        }
      }
      // Tested after the loop because the two options may come in either order. Empty stands for
      // not given, which holds since empty values were refused above.
      if (!o.meta.empty() && !o.position.empty()) {
        throw UsageError("--meta restores an exported data set; it does not go with --position");
      }
      break;
    }
    case Command::plot: {
      PlotOptions& o = line.plot;
      o.data_sets = inputs;
      // The default output is empty here, so a folder must be named even for a single data set.
      if (!output_given) throw UsageError("plot needs -o DIR");
      for (const Given& g : given) {
        if (g.name == "jobs") o.jobs = jobs_value(g.value);
        if (g.name == "output") o.output = g.value;
        if (g.name == "output" && g.value == "-") throw UsageError("plot needs -o DIR, not '-'");
        if (g.name == "strat") o.strat = g.value;
        if (g.name == "strat-dir") o.strat_dir = g.value;
        if (g.name == "page") page_value(g.value, o);
        if (g.name == "format") o.format = format_value(g.value);
        if (g.name == "keep") o.keep = true;
        // An empty name would read as no strat file at all, and the plot would be drawn without
        // it.
        if ((g.name == "strat" || g.name == "strat-dir") && g.value.empty()) {
          throw UsageError("--" + std::string(g.name) + " needs a name");
        }
      }
      if (!o.strat.empty() && !o.strat_dir.empty()) throw UsageError("--strat and --strat-dir do not go together");
      break;
    }
    // Not reached: by here the subcommand has been recognised or an error thrown.
    case Command::none: break;
  }
  return line;
}

}  // namespace cmndata
