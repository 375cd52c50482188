#include "interchange/cmndata_run.h"

#include <array>
#include <ostream>
#include <span>

#include "common/program.h"
#include "interchange/export_command.h"
#include "interchange/import_command.h"
#include "interchange/info_command.h"
#include "interchange/report.h"
#include "interchange/subcommand.h"
#include "interchange/zones_command.h"
#ifdef CMNDATA_PLOT
#include "interchange/plot_command.h"
#endif
#ifdef CMNDATA_DIAGRAM
#include "interchange/diagram_command.h"
#endif

namespace cmndata {
namespace {

#ifndef CMNDATA_PLOT
constexpr const OptionSpec* kNoPlotOptions[] = {&shared_option::kHelp, &shared_option::kVersion};
int no_plot(const ParsedOptions&, std::ostream& err) {
  say(err,
      "plot draws with cmnview's layers, and this cmndata was built without them "
      "(cmnview needs cairo and the Hershey fonts)");
  return kExitFailure;
}
const Subcommand kPlotSubcommand{"plot", "cmndata plot DATASET... -o DIR\n",
                                 "  plot      (not in this build: it needs cmnview's layers)\n", kNoPlotOptions,
                                 no_plot};
#endif

#ifndef CMNDATA_DIAGRAM
constexpr const OptionSpec* kNoDiagramOptions[] = {&shared_option::kHelp, &shared_option::kVersion};
int no_diagram(const ParsedOptions&, std::ostream& err) {
  say(err, "diagram draws with cmnview's layers and DejaVu Sans's widths, and this cmndata was built without them");
  return kExitFailure;
}
const Subcommand kDiagramSubcommand{"diagram", "cmndata diagram TABLE... -o FILE\n",
                                    "  diagram   (not in this build: it needs cmnview's layers and DejaVu Sans)\n",
                                    kNoDiagramOptions, no_diagram};
#endif

// The subcommands, in the order the usage shows them.
constexpr std::array<const Subcommand*, 6> kSubcommands = {&kInfoSubcommand, &kExportSubcommand, &kImportSubcommand,
                                                           &kPlotSubcommand, &kZonesSubcommand,  &kDiagramSubcommand};

// Every option of every subcommand once, to tell their values from operands
// wherever they stand.
std::vector<const OptionSpec*> all_options() {
  std::vector<const OptionSpec*> all;
  for (const Subcommand* s : kSubcommands) {
    for (const OptionSpec* o : s->options) {
      // Two subcommands may each declare an option of one name: the help
      // shows it once, and each subcommand reads its own.
      bool known = false;
      for (const OptionSpec* a : all) known = known || a == o || a->name == o->name;
      if (!known) all.push_back(o);
    }
  }
  return all;
}

// The options a name may stand for, the subcommand's own first: two
// subcommands may give one name different meanings (info --zones shows the
// table, zones --zones N sets the number).
std::vector<const OptionSpec*> options_known_to(const Subcommand* subcommand,
                                                const std::vector<const OptionSpec*>& all) {
  std::vector<const OptionSpec*> known;
  if (subcommand != nullptr) known.assign(subcommand->options.begin(), subcommand->options.end());
  known.insert(known.end(), all.begin(), all.end());
  return known;
}

std::string subcommand_list() {
  std::string list;
  for (std::size_t i = 0; i < kSubcommands.size(); ++i) {
    // Four names are joined as "a, b, c or d". The first is tested before the last, so a single
    // name would get no "or".
    list += i == 0 ? "" : i + 1 == kSubcommands.size() ? " or " : ", ";
    list += kSubcommands[i]->name;
  }
  return list;
}

// The usage of the subcommands shown, with the options they take.
std::string usage_text(std::span<const Subcommand* const> shown, const std::vector<const OptionSpec*>& options) {
  std::string text;
  bool first = true;
  for (const Subcommand* s : shown) {
    std::string_view lines = s->synopsis;
    while (!lines.empty()) {
      // Every synopsis line must end in a line feed. Without one, end + 1 wraps round to 0,
      // nothing is removed and the loop does not end.
      const std::size_t end = lines.find('\n');
      // Both prefixes are seven characters wide, so the lines align under a single "Usage:" even
      // across subcommands.
      text += first ? "Usage: " : "       ";
      text += std::string(lines.substr(0, end + 1));
      lines.remove_prefix(end + 1);
      first = false;
    }
  }
  text += "Moves TESSARA data sets to and from CSV without losing a bit, and draws them.\n\n";
  for (const Subcommand* s : shown) text += s->summary;
  text += "\n" + options_help(options);
  text +=
      "\n"
      "DATASET or CSV '-' reads standard input. On a terminal, several files show\n"
      "a progress line on standard error. Exit status: 0 done, 1 a failure (a\n"
      "damaged data set: the rows before the damage are written; several files:\n"
      "the others are still done, the failures listed at the end), 2 a wrong\n"
      "command line, 128+N after signal N (Ctrl-C: 130; finished files are kept).\n";
  return text;
}

// The match is exact, case included; null means unknown, which the caller must test before use.
const Subcommand* subcommand_named(const std::string& name) {
  for (const Subcommand* s : kSubcommands) {
    if (s->name == name) return s;
  }
  return nullptr;
}

// The arguments without the subcommand's name, the first operand.
void remove_name(std::vector<std::string>& args, const std::string& name) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == name) {
      // Only the first match goes: in "info info" the second word stays as an operand.
      args.erase(args.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
}

}  // namespace

int run_cmndata(std::vector<std::string> args, std::ostream& out, std::ostream& err) {
  try {
    const std::vector<const OptionSpec*> all = all_options();
    // The subcommand's name comes first on most command lines; its options
    // then read as it means them from the start.
    const Subcommand* subcommand = args.empty() ? nullptr : subcommand_named(args.front());
    const std::vector<const OptionSpec*> known = options_known_to(subcommand, all);
    {
      // Only to find the subcommand, help and version: gone before the
      // subcommand's own reading of the line.
      const ParsedOptions first = parse_options(args, known, known, "cmndata");
      if (!first.operands().empty()) subcommand = subcommand_named(first.operands().front());
      if (first.has(shared_option::kHelp)) {
        // After a subcommand's name, that subcommand's part alone.
        if (subcommand != nullptr) {
          out << usage_text(std::span(&subcommand, 1), {subcommand->options.begin(), subcommand->options.end()});
        } else {
          out << usage_text(kSubcommands, all);
        }
        return out.flush() ? 0 : kExitFailure;
      }
      if (first.has(shared_option::kVersion)) {
        out << cmn::version_line("cmndata");
        return out.flush() ? 0 : kExitFailure;
      }
      if (first.operands().empty()) throw UsageError("no subcommand (" + subcommand_list() + ")");
      if (subcommand == nullptr) {
        throw UsageError("unknown subcommand '" + shown(first.operands().front()) + "' (" + subcommand_list() + ")");
      }
    }
    remove_name(args, std::string(subcommand->name));
    const ParsedOptions line =
        parse_options(args, options_known_to(subcommand, all), subcommand->options, subcommand->name);
    std::vector<std::string>().swap(args);  // the parsed line holds its own copy
    return subcommand->run(line, err);
  } catch (const UsageError& e) {
    say(err, std::string(e.what()) + "\nTry 'cmndata --help' for more information.");
    return kExitUsage;
  }
}

}  // namespace cmndata
