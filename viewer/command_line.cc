/*
 * Turns the argument strings into checked options, and those into one output format and path.
 * parse_command_line reads the arguments in one pass and sends the options' values through small
 * converters, which throw UsageError on a bad one. choose_output works on the finished options and
 * refuses a path that would overwrite the plot file. After a help or version request plot_file
 * stays empty, so the caller has to act on those flags before choosing an output.
 */
#include "viewer/command_line.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace cmnview {
namespace {

struct FormatName {
  std::string_view name;
  OutputFormat format;
};
// Searched by name for -f and by format in format_name. The names stay in lower case because the
// text they are compared with has been lowered.
constexpr FormatName kFormats[] = {{"svg", OutputFormat::kSvg},
                                   {"pdf", OutputFormat::kPdf},
                                   {"png", OutputFormat::kPng},
                                   {"hpgl", OutputFormat::kHpgl}};

struct ExtensionName {
  std::string_view extension;
  OutputFormat format;
};
// The dot is part of the entry, as path::extension returns it.
constexpr ExtensionName kExtensions[] = {{".svg", OutputFormat::kSvg},  {".pdf", OutputFormat::kPdf},
                                         {".png", OutputFormat::kPng},  {".hpgl", OutputFormat::kHpgl},
                                         {".hpg", OutputFormat::kHpgl}, {".hgl", OutputFormat::kHpgl}};

// Changes only A to Z, whatever the locale, so the other bytes of a UTF-8 name pass through
// untouched.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return out;
}

OutputFormat format_from_name(std::string_view value) {
  const std::string name = lower(value);
  for (const FormatName& f : kFormats) {
    if (name == f.name) return f.format;
  }
  throw UsageError("unknown format '" + std::string(value) + "' (svg, pdf, png or hpgl)");
}

double number_in_range(std::string_view option, std::string_view value, double least, double most) {
  double v = 0;
  const auto r = std::from_chars(value.data(), value.data() + value.size(), v);
  // The whole text has to be the number: an empty value fails on the error code, '100x' on the end
  // pointer. from_chars also reads 'nan', which the negated range test turns away because
  // comparisons with NaN are false.
  if (r.ec != std::errc() || r.ptr != value.data() + value.size() || !(v >= least && v <= most)) {
    char range[64];
    std::snprintf(range, sizeof range, "%g to %g", least, most);
    throw UsageError(std::string(option) + " needs a number from " + range + ", not '" + std::string(value) + "'");
  }
  return v;
}

cmn::CodePage code_page_from_name(std::string_view value) {
  if (const std::optional<cmn::CodePage> page = cmn::code_page_named(lower(value))) return *page;
  throw UsageError("unknown encoding '" + std::string(value) + "' (cp437, cp850 or latin1)");
}

}  // namespace

std::string_view format_name(OutputFormat format) {
  for (const FormatName& f : kFormats) {
    if (f.format == format) return f.name;
  }
  return "svg";
}

std::string_view usage_text() {
  return "Usage: cmnview [-o OUTPUT] [-f svg|pdf|png|hpgl] [--dpi N] [--pen-width MM]\n"
         "               [--encoding cp437|cp850|latin1] PLOTFILE\n"
         "Draws the plot file PLOTFILE, as cmnplot writes it, as SVG, PDF, PNG or HP-GL.\n"
         "\n"
         "  -o, --output OUTPUT   write to OUTPUT, '-' for standard output; without it,\n"
         "                        PLOTFILE's name with the format's extension\n"
         "  -f, --format FORMAT   svg, pdf, png or hpgl; without it, from OUTPUT's\n"
         "                        extension (.svg .pdf .png .hpgl), else svg\n"
         "      --dpi N           pixels per inch of a PNG, 10 to 2400 (100)\n"
         "      --pen-width MM    width of the pen's line in millimetres, 0.01 to 10 (0.3)\n"
         "      --encoding PAGE   code page of the texts' bytes 80 to FF: cp437, cp850\n"
         "                        or latin1 (cp437)\n"
         "  -h, --help            show this help\n"
         "      --version         show the version\n"
         "\n"
         "PLOTFILE '-' reads standard input. Exit status: 0 drawn, 1 the plot file or\n"
         "the output failed, 2 a wrong command line.\n";
}

ViewerOptions parse_command_line(const std::vector<std::string>& args) {
  ViewerOptions options;
  std::vector<std::string> operands;
  bool options_end = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone '-' stands for standard input, so it is an operand; an empty argument counts as one
    // too.
    if (options_end || arg == "-" || arg.empty() || arg[0] != '-') {
      operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_end = true;
      continue;
    }
    // '--dpi=300' splits into '--dpi' and '300', '-oout.svg' into '-o' and 'out.svg'. An attached
    // value may be empty ('--output='), which differs from having none, hence the optional.
    std::string name = arg;
    std::optional<std::string> value;
    if (arg.rfind("--", 0) == 0) {
      const std::size_t equals = arg.find('=');
      if (equals != std::string::npos) {
        name = arg.substr(0, equals);
        value = arg.substr(equals + 1);
      }
    } else if (arg.size() > 2) {
      name = arg.substr(0, 2);
      value = arg.substr(2);
    }
    // An attached value wins; otherwise the next argument is taken whatever it looks like, so '-o
    // -' works. Stepping i keeps the loop from reading that argument again, so this is called once
    // per option.
    const auto takes_value = [&](std::string_view shown) -> std::string {
      if (value) return *value;
      if (i + 1 >= args.size()) throw UsageError(std::string(shown) + " needs a value");
      return args[++i];
    };
    if (name == "-h" || name == "--help" || name == "--version") {
      if (value) throw UsageError(name + " takes no value");
      (name == "--version" ? options.version : options.help) = true;
    } else if (name == "-o" || name == "--output") {
      options.output = takes_value(name);
      // choose_output takes an empty output to mean that no -o was given, so an explicit empty
      // name has to stop here.
      if (options.output.empty()) throw UsageError(name + " needs a file name");
    } else if (name == "-f" || name == "--format") {
      options.format = format_from_name(takes_value(name));
    } else if (name == "--dpi") {
      options.dpi = number_in_range(name, takes_value(name), kLeastDpi, kMostDpi);
    } else if (name == "--pen-width") {
      options.pen_width_mm = number_in_range(name, takes_value(name), kLeastPenWidthMm, kMostPenWidthMm);
    } else if (name == "--encoding") {
      options.encoding = code_page_from_name(takes_value(name));
    } else {
      throw UsageError("unknown option '" + arg + "'");
    }
  }
  // The loop has read all arguments by now, so a bad option is an error even beside --help, but a
  // missing plot file is not.
  if (options.help || options.version) return options;
  if (operands.empty()) throw UsageError("no plot file given");
  if (operands.size() > 1) throw UsageError("one plot file only, given " + std::to_string(operands.size()));
  options.plot_file = operands.front();
  return options;
}

// The format is settled first because a path derived from the plot file takes its extension from
// it.
OutputChoice choose_output(const ViewerOptions& options) {
  OutputChoice choice;
  if (options.format) {
    choice.format = *options.format;
  } else if (!options.output.empty() && options.output != "-") {
    const std::string extension = lower(std::filesystem::path(options.output).extension().string());
    bool known = false;
    for (const ExtensionName& e : kExtensions) {
      if (extension == e.extension) {
        choice.format = e.format;
        known = true;
      }
    }
    if (!known) {
      throw UsageError("cannot tell the format from the name '" + options.output + "'; give -f svg, pdf, png or hpgl");
    }
  }
  if (!options.output.empty()) {
    choice.path = options.output;
  } else if (options.plot_file == "-") {
    choice.path = "-";
  } else {
    // 'run.plt' becomes 'run.svg'; a name without an extension gains one.
    std::filesystem::path p(options.plot_file);
    p.replace_extension("." + std::string(format_name(choice.format)));
    choice.path = p.string();
  }
  if (choice.path != "-" && options.plot_file != "-") {
    std::error_code ec;
    // The plain comparison needs neither file to exist. equivalent also sees through links and
    // different spellings of one file, and with ec it returns false instead of throwing when the
    // output does not exist yet.
    const bool same = std::filesystem::path(choice.path) == std::filesystem::path(options.plot_file) ||
                      std::filesystem::equivalent(choice.path, options.plot_file, ec);
    if (same) throw UsageError("the drawing would overwrite the plot file " + options.plot_file + "; give -o");
  }
  return choice;
}

}  // namespace cmnview
