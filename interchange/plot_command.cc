/*
 * Carries out the plot subcommand, from its parsed options to one drawing job for each data set.
 * run first turns the options into a RunPlan and a PlotChoices, pairs each input with a strat
 * file, and has the planned outputs checked; only then does it hand the jobs to drive. Inputs,
 * strat files and recorded failures share one index, the position in plan.inputs. A wrong option
 * stops the whole run, while an ambiguous strat file or a column list that does not fit a header
 * fails only the data set concerned.
 */
#include "interchange/plot_command.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <tuple>
#include <utility>

#include "common/failure.h"
#include "common/stop_signals.h"
#include "common/unique_fd.h"
#include "common/worker_pool.h"
#include "interchange/driver.h"
#include "interchange/output_folder.h"
#include "interchange/plot_road.h"
#include "interchange/report.h"
#include "interchange/table.h"
#include "interchange/table_options.h"
#include "interchange/text_encoding.h"

namespace cmndata {
namespace {

constexpr OptionSpec kStrat{"strat", 0, "FILE", "the strat file for every data set"};
constexpr OptionSpec kStratDir{"strat-dir", 0, "DIR",
                               "for CORE.SET, the strat file CORE.STR in DIR\n"
                               "(the name's case aside) when there is one"};
constexpr OptionSpec kPage{"page", 0, "W,H", "the plotting area in inches (default 10,12)"};
constexpr OptionSpec kFormat{"format", 'f', "F", "svg (default), pdf, png or hpgl"};
constexpr OptionSpec kKeep{"keep", 0, "", "keep NAME.CMN and NAME.PLT beside the drawing"};
constexpr OptionSpec kGaps{"gaps", 0, "Q",
                           "lift the pen across the cells of qualifier Q: each\n"
                           "curve is broken where a value is missing"};
constexpr OptionSpec kColumns{"columns", 0, "LIST",
                              "the data columns to draw, by name, number (from 1)\n"
                              "or range (2-5, 7-), separated by commas"};
constexpr const OptionSpec* kOptions[] = {
    &shared_option::kOutput, &shared_option::kJobs,   &kStrat, &kStratDir, &kPage, &kFormat, &kKeep, &kGaps, &kColumns,
    &shared_option::kHelp,   &shared_option::kVersion};

// Folds ASCII letters only, whatever the locale; other bytes, such as those of UTF-8 letters, stay
// as they are and must match exactly.
std::string folded(std::string_view name) {
  std::string f(name);
  for (char& c : f) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return f;
}

std::string in_folder(const std::string& folder, const std::string& name) {
  return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

// A strat file that cannot be read would fail every data set alike.
void check_readable(const std::string& path) {
  struct stat st {};
  // Opening a folder read-only succeeds on POSIX systems, so it has to be refused here. When stat
  // itself fails, the open below fails too in the usual cases and supplies the reason.
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    throw cmn::file_failure(path, "is a folder, not a strat file");
  }
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a named pipe.
  const cmn::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd) throw cmn::file_failure(path, std::strerror(errno));
}

std::optional<float> positive_float(std::string_view text) {
  float v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  // from_chars accepts "inf" and "nan", hence the isfinite test. It skips no leading blanks, and
  // the `ptr` test refuses trailing text, so " 12" and "12in" both give nothing.
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(v) || !(v > 0)) return std::nullopt;
  return v;
}

cmnview::OutputFormat format_value(std::string_view text) {
  for (cmnview::OutputFormat f : {cmnview::OutputFormat::kSvg, cmnview::OutputFormat::kPdf, cmnview::OutputFormat::kPng,
                                  cmnview::OutputFormat::kHpgl}) {
    if (cmnview::format_name(f) == text) return f;
  }
  throw UsageError("unknown format '" + shown(text) + "' (svg, pdf, png or hpgl)");
}

// The width and height of --page, "W,H" in inches.
std::pair<float, float> page_value(const std::string& page) {
  const std::size_t comma = page.find(',');
  const std::optional<float> w = comma == std::string::npos ? std::nullopt : positive_float(page.substr(0, comma));
  // Everything after the first comma must be one number: "10,12,5" leaves "12,5", which
  // positive_float refuses. Without a comma both halves are empty and the one message below covers
  // every case.
  const std::optional<float> h = comma == std::string::npos ? std::nullopt : positive_float(page.substr(comma + 1));
  if (!w || !h) {
    throw UsageError("--page needs the width and height in inches, both above 0, as W,H (10,12), not '" + shown(page) +
                     "'");
  }
  return {*w, *h};
}

// What the command line asks of every data set's road.
struct PlotChoices {
  std::string output;  // the folder
  // Empty means the option was not given; choices_of lets at most one of strat and strat_dir be
  // set.
  std::string strat;
  std::string strat_dir;
  float page_width = 10.0f;
  float page_height = 12.0f;
  cmnview::OutputFormat format = cmnview::OutputFormat::kSvg;
  bool keep = false;
  // Without a value the pen is not asked to lift at any qualifier.
  std::optional<char> gap_qualifier;
  std::optional<std::string> columns;
};

// The inputs and jobs go into `plan`; throws UsageError.
PlotChoices choices_of(const ParsedOptions& line, RunPlan& plan) {
  plan.inputs = line.operands();
  if (plan.inputs.empty()) throw UsageError("plot needs the data set to read");
  for (const std::string& i : plan.inputs) {
    if (i == "-") throw UsageError("standard input ('-') can be read only as the one input of info or export");
  }
  PlotChoices choices;
  const std::optional<std::string> output = line.value(shared_option::kOutput);
  if (!output) throw UsageError("plot needs -o DIR");
  if (*output == "-") throw UsageError("plot needs -o DIR, not '-'");
  choices.output = *output;
  if (const auto jobs = line.value(shared_option::kJobs)) plan.jobs = jobs_value(*jobs);
  // value() refuses an empty argument, so "" here can only mean that the option is absent, and the
  // empty() tests below and in strat_files_of can depend on that.
  choices.strat = line.value(kStrat).value_or("");
  choices.strat_dir = line.value(kStratDir).value_or("");
  if (!choices.strat.empty() && !choices.strat_dir.empty()) {
    throw UsageError("--strat and --strat-dir do not go together");
  }
  if (const auto page = line.value(kPage)) std::tie(choices.page_width, choices.page_height) = page_value(*page);
  if (const auto format = line.value(kFormat)) choices.format = format_value(*format);
  choices.keep = line.has(kKeep);
  choices.columns = line.value(kColumns);
  if (const auto q = line.value(kGaps)) {
    // The qualifier is looked up by name and kept as a single character; a name the lookup does
    // not know is a usage error before any file is read.
    choices.gap_qualifier = dataset::marking_qualifier_named(*q);
    if (!choices.gap_qualifier) {
      throw UsageError("--gaps is a qualifier, one of B L N G T H *, not '" + shown(*q) + "'");
    }
  }
  return choices;
}

// Each data set's strat file, or why it has none it can use; every strat
// file found is an input of the road that no output may replace.
struct StratFiles {
  std::vector<std::string> files;     // empty: none
  std::vector<std::string> failures;  // the data set's failure, empty when none
};

StratFiles strat_files_of(const PlotChoices& choices, RunPlan& plan) {
  // Both lists get one entry for each input, so they can be indexed like plan.inputs. With --strat
  // every entry is that file; with neither option every entry is empty.
  StratFiles strat{std::vector<std::string>(plan.inputs.size(), choices.strat),
                   std::vector<std::string>(plan.inputs.size())};
  if (!choices.strat.empty()) plan.shared_inputs.push_back(choices.strat);
  if (choices.strat_dir.empty()) return strat;
  // Each data set's strat file is found once.
  const StratFolder folder(choices.strat_dir);
  for (std::size_t i = 0; i < plan.inputs.size(); ++i) {
    try {
      strat.files[i] = folder.strat_file_of(plan.inputs[i]);
    } catch (const cmn::Failure& e) {
      // Kept for the data set's own job to throw, so that one ambiguous name does not stop the
      // other drawings.
      strat.failures[i] = e.what();
    }
    if (!strat.files[i].empty()) plan.shared_inputs.push_back(strat.files[i]);
  }
  return strat;
}

// One data set's road: its outputs put in place, or its failure with the
// warnings it had.
cmn::JobOutput draw_one(const PlotChoices& choices, const std::string& data_set, const std::string& strat_file,
                        const cmnview::StrokeFont& font) {
  RoadRequest request;
  request.data_set = data_set;
  request.strat_file = strat_file;
  request.page_width = choices.page_width;
  request.page_height = choices.page_height;
  request.format = choices.format;
  request.output_folder = choices.output;
  request.keep = choices.keep;
  request.gap_qualifier = choices.gap_qualifier;
  if (choices.columns) {
    // Chosen by the labels as export shows them, so a list that export and
    // import take draws the same columns here.
    request.columns = [&](const dataset::Header& header) {
      const ByteDecoder decoder(cmn::kDefaultCodePage);
      std::vector<std::string> labels;
      for (int c = 0; c < header.column_count; ++c) {
        const dataset::Label& l = header.labels[static_cast<std::size_t>(c)];
        // Labels are fixed-width fields, so the view is given its size and the blanks that fill it
        // are cut before names are compared.
        labels.push_back(decoder.decode(trim_trailing_blanks(std::string_view(l.data(), l.size()))));
      }
      std::vector<int> chosen;
      try {
        for (const ChosenColumn& c : choose_columns(*choices.columns, labels, false)) {
          chosen.push_back(static_cast<int>(c.index));
        }
      } catch (const UsageError& e) {
        // The list may suit one data set and not another, so the usage error becomes a failure
        // that names this file.
        throw cmn::file_failure(data_set, e.what());
      }
      return chosen;
    };
  }
  RoadResult road = plot_road(request, font);
  // A stop is passed on as its own exception, ahead of the ok() test, so that it is not reported
  // as a failure of this data set.
  if (road.outcome == RoadResult::Outcome::stopped) throw cmn::StopRequested();
  if (!road.ok()) {
    if (road.warnings.empty()) throw cmn::Failure(road.message);
    throw cmn::FailureWithNotes(road.message, std::move(road.warnings));
  }
  return cmn::JobOutput{{}, std::move(road.warnings)};
}

int run(const ParsedOptions& line, std::ostream& err) {
  RunPlan plan;
  const PlotChoices choices = choices_of(line, plan);
  plan.output_folders.push_back(choices.output);
  // Names every file that job `i` will put in the folder, so that check_outputs can judge them
  // before any work. It must stay in step with what draw_one asks for: with --keep there are three
  // files, otherwise just the drawing.
  plan.outputs_of = [&](std::size_t i) {
    const RoadNames names = road_names(plan.inputs[i], choices.format);
    std::vector<std::string> outputs;
    if (choices.keep) {
      outputs.push_back(in_folder(choices.output, names.communications));
      outputs.push_back(in_folder(choices.output, names.plot));
    }
    outputs.push_back(in_folder(choices.output, names.drawing));
    return outputs;
  };
  StratFiles strat;
  try {
    // Has to come before check_outputs, since it adds the strat files to plan.shared_inputs.
    strat = strat_files_of(choices, plan);
    // What the command line alone refuses comes before what the files say.
    if (const Refusal refusal = check_outputs(plan); refusal.status != 0) {
      say(err, refusal.message);
      return refusal.status;
    }
    if (!choices.strat.empty()) check_readable(choices.strat);
  } catch (const cmn::Failure& e) {
    say(err, e.what());
    return kExitFailure;
  }
  // One font serves all the jobs, which get it by const reference; it is declared here so that it
  // outlives drive.
  const cmnview::StrokeFont font;
  return drive(
      plan,
      [&](std::size_t i, unsigned) {
        // Throws the failure recorded while pairing, now as the result of this one data set.
        if (!strat.failures[i].empty()) throw cmn::Failure(strat.failures[i]);
        return draw_one(choices, plan.inputs[i], strat.files[i], font);
      },
      err);
}

}  // namespace

StratFolder::StratFolder(const std::string& folder) : folder_(folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) {
    throw cmn::file_failure(folder, std::string("cannot read the strat folder: ") + std::strerror(errno));
  }
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    // Names that differ only in case gather under one key: "CORE.STR" and "core.str" both go to
    // "core.str", each with its own spelling kept for opening the file.
    by_folded_name_[folded(name)].push_back(name);
  }
  ::closedir(dir);
  // readdir gives names in no set order; sorting makes the list in the ambiguity message the same
  // from run to run.
  for (auto& [key, names] : by_folded_name_) std::sort(names.begin(), names.end());
}

std::string StratFolder::strat_file_of(const std::string& data_set) const {
  // With an empty folder this is just the file name: "data/CORE.SET" gives "CORE.STR", looked up
  // as "core.str".
  const std::string wanted = output_path_in("", data_set, ".STR");
  const auto found = by_folded_name_.find(folded(wanted));
  if (found == by_folded_name_.end()) return "";
  const std::vector<std::string>& names = found->second;
  // An exact spelling wins even when others share the key. Failing that, a single candidate is
  // taken whatever its case: "Core.str" alone serves CORE.SET, but "Core.str" beside "core.str" is
  // refused, as nothing tells which was meant.
  if (std::find(names.begin(), names.end(), wanted) != names.end()) return in_folder(folder_, wanted);
  if (names.size() == 1) return in_folder(folder_, names.front());
  std::string list;
  for (const std::string& n : names) list += (list.empty() ? "" : ", ") + n;
  throw cmn::Failure("several strat files in " + folder_ + " answer to " + wanted +
                     ", none by that exact name: " + list);
}

// The extern declaration in the header gives this constant external linkage; a const at namespace
// scope would otherwise be private to its source file. The synopsis is written by hand, so a new
// entry in kOptions needs a change here as well.
const Subcommand kPlotSubcommand{
    "plot",
    "cmndata plot DATASET... -o DIR [--strat FILE | --strat-dir DIR] [--page W,H]\n"
    "             [-f svg|pdf|png|hpgl] [--keep] [--gaps Q] [--columns LIST] [-j N]\n",
    "  plot      each data set's communications file, plot file and drawing, as\n"
    "            cmnmake, cmnplot and cmnview make them, in DIR\n",
    kOptions,
    run,
};

}  // namespace cmndata
