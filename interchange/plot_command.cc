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

#include "common/failure.h"
#include "common/stop_signals.h"
#include "common/unique_fd.h"
#include "common/worker_pool.h"
#include "interchange/driver.h"
#include "interchange/output_folder.h"
#include "interchange/plot_road.h"
#include "interchange/report.h"
#include "interchange/table.h"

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
constexpr const OptionSpec* kOptions[] = {
    &shared_option::kOutput, &shared_option::kJobs,   &kStrat, &kStratDir, &kPage, &kFormat, &kKeep, &kGaps,
    &shared_option::kHelp,   &shared_option::kVersion};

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
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    throw cmn::file_failure(path, "is a folder, not a strat file");
  }
  const cmn::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd) throw cmn::file_failure(path, std::strerror(errno));
}

std::optional<float> positive_float(std::string_view text) {
  float v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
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

int run(const ParsedOptions& line, std::ostream& err) {
  RunPlan plan;
  plan.inputs = line.operands();
  if (plan.inputs.empty()) throw UsageError("plot needs the data set to read");
  for (const std::string& i : plan.inputs) {
    if (i == "-") throw UsageError("standard input ('-') can be read only as the one input of info or export");
  }
  const std::optional<std::string> output = line.value(shared_option::kOutput);
  if (!output) throw UsageError("plot needs -o DIR");
  if (*output == "-") throw UsageError("plot needs -o DIR, not '-'");
  if (const auto jobs = line.value(shared_option::kJobs)) plan.jobs = jobs_value(*jobs);
  const std::string strat = line.value(kStrat).value_or("");
  const std::string strat_dir = line.value(kStratDir).value_or("");
  if (!strat.empty() && !strat_dir.empty()) throw UsageError("--strat and --strat-dir do not go together");
  float page_width = 10.0f, page_height = 12.0f;
  if (const auto page = line.value(kPage)) {
    const std::size_t comma = page->find(',');
    const std::optional<float> w = comma == std::string::npos ? std::nullopt : positive_float(page->substr(0, comma));
    const std::optional<float> h = comma == std::string::npos ? std::nullopt : positive_float(page->substr(comma + 1));
    if (!w || !h) {
      throw UsageError("--page needs the width and height in inches, both above 0, as W,H (10,12), not '" +
                       shown(*page) + "'");
    }
    page_width = *w;
    page_height = *h;
  }
  const cmnview::OutputFormat format =
      line.value(kFormat) ? format_value(*line.value(kFormat)) : cmnview::OutputFormat::kSvg;
  const bool keep = line.has(kKeep);
  std::optional<char> gap_qualifier;
  if (const auto q = line.value(kGaps)) {
    gap_qualifier = dataset::marking_qualifier_named(*q);
    if (!gap_qualifier) throw UsageError("--gaps is a qualifier, one of B L N G T H *, not '" + shown(*q) + "'");
  }

  plan.output_folders.push_back(*output);
  plan.outputs_of = [&](std::size_t i) {
    const RoadNames names = road_names(plan.inputs[i], format);
    std::vector<std::string> outputs;
    if (keep) {
      outputs.push_back(in_folder(*output, names.communications));
      outputs.push_back(in_folder(*output, names.plot));
    }
    outputs.push_back(in_folder(*output, names.drawing));
    return outputs;
  };
  std::optional<StratFolder> strat_folder;
  std::vector<std::string> strat_files(plan.inputs.size(), strat);
  std::vector<std::string> strat_failures(plan.inputs.size());
  try {
    if (!strat.empty()) plan.shared_inputs.push_back(strat);
    if (!strat_dir.empty()) {
      // Each data set's strat file is found once: it is an input of the road
      // that no output may replace.
      strat_folder.emplace(strat_dir);
      for (std::size_t i = 0; i < plan.inputs.size(); ++i) {
        try {
          strat_files[i] = strat_folder->strat_file_of(plan.inputs[i]);
        } catch (const cmn::Failure& e) {
          strat_files[i].clear();
          strat_failures[i] = e.what();
        }
        if (!strat_files[i].empty()) plan.shared_inputs.push_back(strat_files[i]);
      }
    }
    // What the command line alone refuses comes before what the files say.
    if (const Refusal refusal = check_outputs(plan); refusal.status != 0) {
      say(err, refusal.message);
      return refusal.status;
    }
    if (!strat.empty()) check_readable(strat);
  } catch (const cmn::Failure& e) {
    say(err, e.what());
    return kExitFailure;
  }
  const cmnview::StrokeFont font;
  return drive(
      plan,
      [&](std::size_t i, unsigned) {
        if (!strat_failures[i].empty()) throw cmn::Failure(strat_failures[i]);
        RoadRequest request;
        request.data_set = plan.inputs[i];
        request.strat_file = strat_files[i];
        request.page_width = page_width;
        request.page_height = page_height;
        request.format = format;
        request.output_folder = *output;
        request.keep = keep;
        request.gap_qualifier = gap_qualifier;
        RoadResult road = plot_road(request, font);
        if (road.outcome == RoadResult::Outcome::stopped) throw cmn::StopRequested();
        if (!road.ok()) {
          if (road.warnings.empty()) throw cmn::Failure(road.message);
          throw cmn::FailureWithNotes(road.message, std::move(road.warnings));
        }
        return cmn::JobOutput{{}, std::move(road.warnings)};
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
    by_folded_name_[folded(name)].push_back(name);
  }
  ::closedir(dir);
  for (auto& [key, names] : by_folded_name_) std::sort(names.begin(), names.end());
}

std::string StratFolder::strat_file_of(const std::string& data_set) const {
  const std::string wanted = output_path_in("", data_set, ".STR");
  const auto found = by_folded_name_.find(folded(wanted));
  if (found == by_folded_name_.end()) return "";
  const std::vector<std::string>& names = found->second;
  if (std::find(names.begin(), names.end(), wanted) != names.end()) return in_folder(folder_, wanted);
  if (names.size() == 1) return in_folder(folder_, names.front());
  std::string list;
  for (const std::string& n : names) list += (list.empty() ? "" : ", ") + n;
  throw cmn::Failure("several strat files in " + folder_ + " answer to " + wanted +
                     ", none by that exact name: " + list);
}

const Subcommand kPlotSubcommand{
    "plot",
    "cmndata plot DATASET... -o DIR [--strat FILE | --strat-dir DIR] [--page W,H]\n"
    "             [-f svg|pdf|png|hpgl] [--keep] [--gaps Q] [-j N]\n",
    "  plot      each data set's communications file, plot file and drawing, as\n"
    "            cmnmake, cmnplot and cmnview make them, in DIR\n",
    kOptions,
    run,
};

}  // namespace cmndata
