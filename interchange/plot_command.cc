#include "interchange/plot_command.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <ostream>

#include "interchange/batch.h"
#include "interchange/failure.h"
#include "common/unique_fd.h"
#include "interchange/failure.h"
#include "interchange/output_folder.h"
#include "interchange/plot_road.h"

namespace cmndata {
namespace {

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

cmnview::OutputFormat viewer_format(DrawingFormat format) {
  switch (format) {
    case DrawingFormat::svg: return cmnview::OutputFormat::kSvg;
    case DrawingFormat::pdf: return cmnview::OutputFormat::kPdf;
    case DrawingFormat::png: return cmnview::OutputFormat::kPng;
    case DrawingFormat::hpgl: return cmnview::OutputFormat::kHpgl;
  }
  return cmnview::OutputFormat::kSvg;
}

// A strat file that cannot be read would fail every data set alike.
void check_readable(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) throw file_failure(path, "is a folder, not a strat file");
  const cmn::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd) throw file_failure(path, std::strerror(errno));
}

}  // namespace

StratFolder::StratFolder(const std::string& folder) : folder_(folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) throw file_failure(folder, std::string("cannot read the strat folder: ") + std::strerror(errno));
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    by_folded_name_[folded(name)].push_back(name);
  }
  ::closedir(dir);
  for (auto& [key, names] : by_folded_name_) std::sort(names.begin(), names.end());
}

std::string StratFolder::strat_file_of(const std::string& data_set) const {
  std::string wanted = output_path_in("", data_set, ".STR");
  const auto found = by_folded_name_.find(folded(wanted));
  if (found == by_folded_name_.end()) return "";
  const std::vector<std::string>& names = found->second;
  if (std::find(names.begin(), names.end(), wanted) != names.end()) return in_folder(folder_, wanted);
  if (names.size() == 1) return in_folder(folder_, names.front());
  std::string list;
  for (const std::string& n : names) list += (list.empty() ? "" : ", ") + n;
  throw Failure("several strat files in " + folder_ + " answer to " + wanted + ", none by that exact name: " + list);
}

int run_plot(const PlotOptions& options, std::ostream& err) {
  const cmnview::OutputFormat format = viewer_format(options.format);
  std::optional<StratFolder> strat_folder;
  // Told by the names alone, before a file or folder is touched, as export tells it.
  const std::string extension = "." + std::string(cmnview::format_name(format));
  if (const std::optional<std::string> clash = output_clash(options.data_sets, options.output, extension)) {
    err << "cmndata: " << *clash << "\n";
    return kExitUsage;
  }

  try {
    if (!options.strat.empty()) check_readable(options.strat);
    if (!options.strat_dir.empty()) strat_folder.emplace(options.strat_dir);
    prepare_output_folder(options.output);
  } catch (const Failure& e) {
    err << "cmndata: " << e.what() << "\n";
    return kExitFailure;
  }
  const cmnview::StrokeFont font;
  BatchOptions batch;
  batch.workers = options.jobs;
  const BatchResult result = run_batch(
      options.data_sets,
      [&](const JobContext& job) {
        RoadRequest request;
        request.data_set = job.input();
        request.strat_file = strat_folder ? strat_folder->strat_file_of(job.input()) : options.strat;
        request.page_width = options.page_width;
        request.page_height = options.page_height;
        request.format = format;
        request.output_folder = options.output;
        request.keep = options.keep;
        const RoadResult road = plot_road(request, font);
        if (road.outcome == RoadResult::Outcome::stopped) throw Stopped();
        if (!road.ok()) throw Failure(road.message);
      },
      batch);
  write_batch_report(err, result);
  return result.exit_status();
}

}  // namespace cmndata
