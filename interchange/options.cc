/*
 * Turns argument strings into operands and given options, and lays the same option tables out as
 * help text. parse_options looks each name up in one pass and leaves the check of what belongs to
 * the subcommand to the end. The ParsedOptions it returns is then asked by OptionSpec object:
 * given options are matched by address, so the tables and later queries must refer to the same
 * objects.
 */
#include "interchange/options.h"

#include <charconv>

#include "interchange/report.h"

namespace cmndata {
namespace {

// More threads than this are a typing error, not a machine.
constexpr unsigned long kMostJobs = 4096;
// Where the descriptions begin in --help.
constexpr std::size_t kHelpColumn = 24;

// A nonzero short_name selects the search by letter and `name` is then ignored; with 0 the long
// name must match in full, without abbreviations.
const OptionSpec* find(std::span<const OptionSpec* const> options, std::string_view name, char short_name) {
  for (const OptionSpec* o : options) {
    if (short_name != 0 ? o->short_name == short_name : o->name == name) return o;
  }
  return nullptr;
}

bool holds(std::span<const OptionSpec* const> options, const OptionSpec* option) {
  for (const OptionSpec* o : options) {
    if (o == option) return true;
  }
  return false;
}

}  // namespace

bool ParsedOptions::has(const OptionSpec& option) const {
  for (const GivenOption& g : given_) {
    if (g.spec == &option) return true;
  }
  return false;
}

std::optional<std::string> ParsedOptions::value(const OptionSpec& option) const {
  std::optional<std::string> value;
  // Runs to the end so that a later option replaces an earlier one: "-j 2 -j 8" gives 8. Only the
  // value that remains is tested for being empty.
  for (const GivenOption& g : given_) {
    if (g.spec == &option) value = g.value;
  }
  if (value && value->empty()) throw UsageError("--" + std::string(option.name) + " needs a value");
  return value;
}

std::vector<std::string> ParsedOptions::values(const OptionSpec& option) const {
  std::vector<std::string> values;
  for (const GivenOption& g : given_) {
    if (g.spec != &option) continue;
    if (g.value.empty()) throw UsageError("--" + std::string(option.name) + " needs a value");
    values.push_back(g.value);
  }
  return values;
}

ParsedOptions parse_options(const std::vector<std::string>& args, std::span<const OptionSpec* const> known,
                            std::span<const OptionSpec* const> taken, std::string_view subcommand) {
  std::vector<std::string> operands;
  operands.reserve(args.size());
  std::vector<GivenOption> given;
  bool options_end = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // The size test takes in the empty string and keeps the look at arg[1] below on a real
    // character.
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
    if (arg[1] == '-') {
      std::string_view name = std::string_view(arg).substr(2);
      if (const std::size_t equals = name.find('='); equals != std::string_view::npos) {
        value = std::string(name.substr(equals + 1));
        has_value = true;
        name = name.substr(0, equals);
      }
      // The subcommand's own first: two may give one name two meanings.
      spec = find(taken, name, 0);
      if (spec == nullptr) spec = find(known, name, 0);
      if (spec == nullptr) throw UsageError("unknown option '--" + shown(name) + "'");
      if (has_value && !spec->takes_value()) throw UsageError("--" + std::string(name) + " takes no value");
    } else {
      spec = find(taken, {}, arg[1]);
      if (spec == nullptr) spec = find(known, {}, arg[1]);
      if (spec == nullptr) throw UsageError("unknown option '" + shown(arg.substr(0, 2)) + "'");
      // Text joined to the letter is its value, so "-j4" gives "4" and "-o=x" gives "=x". Letters
      // of options without a value cannot be run together.
      if (arg.size() > 2) {
        if (!spec->takes_value()) throw UsageError("unknown option '" + shown(arg) + "'");
        value = arg.substr(2);
        has_value = true;
      }
    }
    if (spec->takes_value() && !has_value) {
      if (i + 1 >= args.size()) throw UsageError("--" + std::string(spec->name) + " needs a value");
      // Takes the next argument whatever it looks like, so "-o -" works. The extra step of `i`
      // keeps the value out of the operands.
      value = args[++i];
    }
    given.push_back({spec, std::move(value)});
  }
  // Waits until everything is parsed, so an unknown option anywhere in the line is reported before
  // a known one out of place.
  for (const GivenOption& g : given) {
    if (!holds(taken, g.spec)) {
      throw UsageError("--" + std::string(g.spec->name) + " does not belong to " + std::string(subcommand));
    }
  }
  return ParsedOptions(std::move(operands), std::move(given));
}

std::string options_help(std::span<const OptionSpec* const> options) {
  std::string text;
  for (const OptionSpec* o : options) {
    std::string left = o->short_name != 0 ? std::string("  -") + o->short_name + ", --" : std::string("      --");
    left += o->name;
    if (o->takes_value()) left += " " + std::string(o->value_name);
    // "  -o, --output FILE" is 19 long and gets 5 blanks to reach column 24. From 23 on, padding
    // would leave less than two blanks, so two are added and the text starts further right.
    left += left.size() + 1 < kHelpColumn ? std::string(kHelpColumn - left.size(), ' ') : std::string("  ");
    std::string_view help = o->help;
    bool first = true;
    while (!help.empty() || first) {
      const std::size_t end = help.find('\n');
      text += first ? left : std::string(kHelpColumn, ' ');
      text += std::string(help.substr(0, end));
      text += '\n';
      help = end == std::string_view::npos ? std::string_view() : help.substr(end + 1);
      first = false;
    }
  }
  return text;
}

unsigned jobs_value(std::string_view text) {
  unsigned long n = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), n);
  // from_chars takes neither leading blanks nor a sign here and reports overflow in `ec`; the
  // `ptr` test refuses leftovers such as the "x" of "4x". The upper limit also lets the cast to
  // unsigned keep the value.
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || n == 0 || n > kMostJobs) {
    throw UsageError("--jobs needs a whole number from 1 to " + std::to_string(kMostJobs) + ", not '" + shown(text) +
                     "'");
  }
  return static_cast<unsigned>(n);
}

}  // namespace cmndata
