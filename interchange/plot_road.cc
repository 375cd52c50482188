#include "interchange/plot_road.h"

#include <stdlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include "plotter/cmnplot_run.h"
#include "common/file_identity.h"
#include "common/stop_signals.h"
#include "converter/conversion.h"
#include "common/failure.h"
#include "interchange/output_folder.h"
#include "viewer/viewer_run.h"

namespace cmndata {
namespace {

namespace fs = std::filesystem;

std::string last_name(const std::string& path) { return fs::path(path).filename().string(); }

// A program's lines as one message: "Overflow in ...; ...".
std::string joined(const std::vector<std::string>& lines, std::string_view when_silent) {
  std::string message;
  for (const std::string& line : lines) {
    const std::size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos) continue;
    if (!message.empty()) message += "; ";
    message.append(line, start);
  }
  return message.empty() ? std::string(when_silent) : message;
}

std::string status_text(int status) { return "ended with status " + std::to_string(status); }

std::string in_folder(std::string folder, const std::string& name) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder + name;
}

// A folder of its own inside the output folder, removed with all in it
// unless what it holds was taken out.
class WorkingFolder {
 public:
  explicit WorkingFolder(const std::string& output_folder, const std::string& stem) {
    // Hidden, and named for the data set, so that one left by a crash says whose it was.
    std::string pattern = in_folder(output_folder, "." + stem + ".road-XXXXXX");
    if (::mkdtemp(pattern.data()) == nullptr) {
      const int error = errno;
      throw cmn::Failure("cannot make a working folder in " + output_folder + ": " + std::strerror(error));
    }
    path_ = pattern;
  }
  ~WorkingFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return in_folder(path_, name); }

 private:
  std::string path_;
};

RoadResult failed(std::string message) {
  RoadResult result;
  result.outcome = RoadResult::Outcome::failed;
  result.message = std::move(message);
  return result;
}

RoadResult stopped() {
  RoadResult result;
  result.outcome = RoadResult::Outcome::stopped;
  result.message = "stopped";
  return result;
}

// Whether the program ended on the stop request rather than on its input.
bool ended_by_stop(int status) { return cmn::stop_requested() && status != 0; }

RoadResult travel(const RoadRequest& request, const cmnview::StrokeFont& font) {
  const RoadNames names = road_names(request.data_set, request.format);
  const std::string stem = fs::path(names.communications).stem().string();
  const WorkingFolder work(request.output_folder, stem);

  // cmnmake, told both names as a person in the output folder types them;
  // the data set is opened where it is and named by its last name, as from
  // its own folder.
  cmnmake::NamedConversion conversion;
  conversion.data_set_name = last_name(request.data_set);
  conversion.data_set_path = request.data_set;
  conversion.communications_name = names.communications;
  conversion.communications_path = work.file(names.communications);
  const cmnmake::ConversionOutcome converted = cmnmake::convert_named(conversion);
  if (ended_by_stop(converted.status)) return stopped();
  if (converted.status != cmnmake::kExitNormal)
    return failed("cmnmake: " + joined(converted.messages, status_text(converted.status)));

  // cmnplot, answered with the same names, the run made in the working
  // folder; the strat file is reached from anywhere.
  cmnplot::PlotRunRequest plot;
  plot.cmn_file_name = names.communications;
  if (!request.strat_file.empty()) plot.strat_file_name = fs::absolute(request.strat_file).string();
  plot.XPAGE = request.page_width;
  plot.YPAGE = request.page_height;
  plot.plot_file_name = names.plot;
  plot.folder = work.path();
  const cmnplot::PlotRunOutcome plotted = cmnplot::run_cmnplot_with(plot);
  if (ended_by_stop(plotted.status)) return stopped();
  if (plotted.status != cmnplot::kExitDone)
    return failed("cmnplot: " + joined(plotted.messages, status_text(plotted.status)));

  cmnview::ViewRequest view;
  view.plot_file = work.file(names.plot);
  view.plot_file_name = names.plot;
  view.output = work.file(names.drawing);
  view.format = request.format;
  const cmnview::ViewOutcome viewed = cmnview::view_plot_file(view, font);
  if (ended_by_stop(viewed.status)) return stopped();
  // Its messages are whole lines that already begin with "cmnview: ".
  if (viewed.status != 0) return failed(joined(viewed.messages, "cmnview: " + status_text(viewed.status)));

  std::vector<std::string> finished;
  if (request.keep) {
    finished.push_back(names.communications);
    finished.push_back(names.plot);
  }
  finished.push_back(names.drawing);

  // A data set in the output folder bearing an output's name would be lost.
  const std::optional<cmn::FileIdentity> data_set = cmn::identity_of_path(request.data_set);
  std::vector<std::string> targets;
  for (const std::string& name : finished) {
    targets.push_back(in_folder(request.output_folder, name));
    if (data_set && cmn::identity_of_path(targets.back()) == data_set)
      return failed(targets.back() + " is the data set itself and would be replaced");
  }

  RoadResult result;
  {
    // All of one data set's outputs are put in place, or none by a stop.
    const cmn::StopSignalsHeld held;
    if (cmn::stop_requested()) return stopped();
    for (std::size_t i = 0; i < finished.size(); ++i) {
      if (std::rename(work.file(finished[i]).c_str(), targets[i].c_str()) != 0) {
        const int error = errno;
        return failed("cannot put " + targets[i] + " in place: " + std::strerror(error));
      }
      result.written.push_back(targets[i]);
    }
  }
  result.outcome = RoadResult::Outcome::done;
  return result;
}

}  // namespace

RoadNames road_names(std::string_view data_set, cmnview::OutputFormat format) {
  RoadNames names;
  names.communications = output_path_in("", data_set, ".CMN");
  names.plot = output_path_in("", data_set, ".PLT");
  names.drawing = output_path_in("", data_set, "." + std::string(cmnview::format_name(format)));
  return names;
}

RoadResult plot_road(const RoadRequest& request, const cmnview::StrokeFont& font) {
  try {
    return travel(request, font);
  } catch (const std::exception& e) {
    // The working folder is gone already; a stop may have caused this.
    if (cmn::stop_requested()) return stopped();
    return failed(e.what());
  }
}

RoadResult plot_road(const RoadRequest& request) {
  std::optional<cmnview::StrokeFont> font;
  try {
    font.emplace();
  } catch (const std::exception& e) {
    return failed(std::string("cmnview: ") + e.what());
  }
  return plot_road(request, *font);
}

}  // namespace cmndata
