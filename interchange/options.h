#pragma once
// The options of cmndata's command line. Each is declared once, by the
// subcommand that takes it (the options several take are declared here),
// with its name, its short name, the name of its value when it takes one and
// its line of --help; parsing and the help text both come from those.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cmndata {

struct OptionSpec {
  std::string_view name;        // "output" for --output
  char short_name = 0;          // 'o' for -o; 0 for none
  std::string_view value_name;  // "FILE"; empty: the option takes no value
  std::string_view help;        // its description in --help; lines end with '\n' but the last
  bool takes_value() const { return !value_name.empty(); }
};

// The options several subcommands take.
namespace shared_option {
inline constexpr OptionSpec kOutput{"output", 'o', "FILE", "write to FILE, '-' for standard output"};
inline constexpr OptionSpec kJobs{"jobs", 'j', "N", "work on N files at once (default: one per core)"};
inline constexpr OptionSpec kEncoding{"encoding", 0, "E",
                                      "code page of labels and identifiers: cp437 (default),\n"
                                      "cp850 or latin1"};
inline constexpr OptionSpec kTsv{"tsv", 0, "", "tab-separated instead of comma-separated"};
inline constexpr OptionSpec kMeta{"meta", 0, "FILE",
                                  "export: write the descriptor, the CSV's Table Schema\n"
                                  "and what a CSV cannot hold (into DIR/NAME.json with\n"
                                  "-o DIR); import: read it and restore every byte"};
inline constexpr OptionSpec kHelp{"help", 'h', "", "show this help"};
inline constexpr OptionSpec kVersion{"version", 0, "", "show the version"};
}  // namespace shared_option

struct GivenOption {
  const OptionSpec* spec = nullptr;
  std::string value;
};

// A subcommand's command line taken apart.
class ParsedOptions {
 public:
  ParsedOptions(std::vector<std::string> operands, std::vector<GivenOption> given)
      : operands_(std::move(operands)), given_(std::move(given)) {}

  const std::vector<std::string>& operands() const { return operands_; }
  bool has(const OptionSpec& option) const;
  // The value given last; nothing when the option was not given. An empty
  // value is refused as "--NAME needs a value".
  std::optional<std::string> value(const OptionSpec& option) const;
  // Every value given, in order (a repeatable option).
  std::vector<std::string> values(const OptionSpec& option) const;

 private:
  std::vector<std::string> operands_;
  std::vector<GivenOption> given_;
};

// Takes `args` apart against `known` (every option of every subcommand, to
// tell values from operands), then refuses an option that `taken` does not
// hold with "--NAME does not belong to SUBCOMMAND". "--" ends the options;
// "-" is an operand. Throws UsageError.
ParsedOptions parse_options(const std::vector<std::string>& args, std::span<const OptionSpec* const> known,
                            std::span<const OptionSpec* const> taken, std::string_view subcommand);

// The --help lines of `options`, aligned: "  -o, --output FILE     write to ...".
std::string options_help(std::span<const OptionSpec* const> options);

// Values that several subcommands read alike; each throws UsageError.
unsigned jobs_value(std::string_view text);

}  // namespace cmndata
