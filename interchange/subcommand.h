#pragma once
// What a subcommand of cmndata is to the command line: its name, its lines of
// the usage and of --help, the options it takes, and how it runs. Each lives
// in the file named for it (info_command.cc, ...); cmndata_run.cc holds the
// table of them.

#include <iosfwd>
#include <span>
#include <string_view>

#include "interchange/options.h"

namespace cmndata {

struct Subcommand {
  std::string_view name;      // "export"
  std::string_view synopsis;  // its usage lines, each "cmndata NAME ..." and '\n'
  std::string_view summary;   // what it does, for --help: lines that end with '\n'
  std::span<const OptionSpec* const> options;
  // Runs the parsed command line; returns the exit status. A wrong command
  // line throws UsageError.
  int (*run)(const ParsedOptions& line, std::ostream& err);
};

}  // namespace cmndata
