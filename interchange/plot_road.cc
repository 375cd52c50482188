#include "interchange/plot_road.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <system_error>
#include <unordered_set>

#include "common/code_page.h"
#include "common/failure.h"
#include "common/file_identity.h"
#include "common/stop_signals.h"
#include "communications/value_field.h"
#include "converter/conversion.h"
#include "dataset/dataset_reader.h"
#include "dataset/dataset_writer.h"
#include "interchange/float_text.h"
#include "interchange/output_folder.h"
#include "interchange/position.h"
#include "interchange/report.h"
#include "plotter/cmnplot_run.h"
#include "plotter/loaded_data.h"
#include "viewer/viewer_run.h"

namespace cmndata {
namespace {

namespace fs = std::filesystem;

// Strata named in one warning; the rest are counted.
constexpr std::size_t kStrataNamed = 3;

constexpr std::string_view kWorkingFolderSuffix = ".road-XXXXXX";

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

// The longest name a file of `folder` may have.
std::size_t longest_name_in(const std::string& folder) {
  const long longest = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  return longest > 0 ? static_cast<std::size_t>(longest) : NAME_MAX;
}

// A folder of its own inside the output folder, removed with all in it
// unless what it holds was taken out.
class WorkingFolder {
 public:
  explicit WorkingFolder(const std::string& output_folder, const std::string& stem) {
    // Hidden, and named for the data set, so that one left by a crash says
    // whose it was; the name cut to what the folder takes, never inside a
    // character.
    const std::size_t longest = longest_name_in(output_folder);
    std::size_t room = longest > 1 + kWorkingFolderSuffix.size() ? longest - 1 - kWorkingFolderSuffix.size() : 0;
    if (room < stem.size()) {
      while (room > 0 && (static_cast<unsigned char>(stem[room]) & 0xC0) == 0x80) --room;
    }
    std::string pattern =
        in_folder(output_folder, "." + stem.substr(0, std::min(room, stem.size())) + std::string(kWorkingFolderSuffix));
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

// What the road keeps of the rows as cmnmake converts them.
struct RowsSeen {
  bool header_read = false;
  int columns = 0;
  int announced = 0;
  std::vector<std::optional<float>> positions;  // nothing where cmnplot stops on the row
  std::vector<cmnplot::GapColumns> gaps;        // with a gap qualifier only
  // Of each column cmnplot draws: its name, its distinct values, and the
  // distinct texts the communications file gives them.
  std::vector<std::string> names;
  std::vector<std::unordered_set<float>> values;
  std::vector<std::set<std::string>> fields;
};

// A curve drawn from fewer levels than this reads as a staircase.
constexpr std::size_t kFewestLevels = 8;

std::string number_text(float value) {
  char text[kFloatTextMax];
  return std::string(text, write_float(value, text));
}

// The warnings of the data set and its strata, in the order a reader meets
// their causes: the counts, the rows, the strata.
std::vector<std::string> warnings_of(const RoadRequest& request, const RowsSeen& rows,
                                     const std::vector<cmnplot::PlotRunOutcome::Stratum>& strata) {
  std::vector<std::string> warnings;
  const std::string file = shown_whole(request.data_set);
  const auto warn = [&](const std::string& what) { warnings.push_back(file + ": warning: " + what); };
  if (!rows.header_read) return warnings;
  if (rows.columns > cmnplot::kMaxColumns) {
    warn(std::to_string(rows.columns) + " columns: cmnplot draws at most " + std::to_string(cmnplot::kMaxColumns) +
         "; choose them with cmndata export --columns and import --columns");
  }
  if (rows.announced > cmnplot::kMaxRows) {
    warn(std::to_string(rows.announced) + " rows: cmnplot draws at most " + std::to_string(cmnplot::kMaxRows));
  }

  for (std::size_t c = 0; c < rows.fields.size(); ++c) {
    if (rows.fields[c].size() < kFewestLevels && rows.values[c].size() > rows.fields[c].size()) {
      warn("column " + shown(rows.names[c]) + ": the communications file's two significant digits leave " +
           std::to_string(rows.fields[c].size()) + " of its " + std::to_string(rows.values[c].size()) +
           " distinct values, and cmnplot draws those; cmndata diagram draws every value as it is");
    }
  }

  PositionOrder order;
  for (std::size_t r = 0; r < rows.positions.size(); ++r) {
    if (rows.positions[r] && order.turns_back_at(*rows.positions[r])) {
      warn("the positions turn back at row " + std::to_string(r + 1) + " " + order.warning());
      break;
    }
  }

  if (strata.empty() || rows.positions.empty() || !rows.positions.front() || !rows.positions.back()) return warnings;
  // The frame spans the first row's position to the last one's.
  const float low = std::min(*rows.positions.front(), *rows.positions.back());
  const float high = std::max(*rows.positions.front(), *rows.positions.back());
  const auto outside = [&](float p) { return p < low || p > high; };
  std::string named;
  std::size_t count = 0;
  for (const cmnplot::PlotRunOutcome::Stratum& s : strata) {
    if (!outside(s.start) && !outside(s.end)) continue;
    if (++count > kStrataNamed) continue;
    const std::size_t last = s.name.find_last_not_of(' ');
    if (!named.empty()) named += ", ";
    named += "'" + shown(std::string_view(s.name).substr(0, last == std::string::npos ? 0 : last + 1)) + "' (" +
             number_text(s.start) + " to " + number_text(s.end) + ")";
  }
  if (count == 0) return warnings;
  if (count > kStrataNamed) named += " and " + std::to_string(count - kStrataNamed) + " more";
  warn(std::string(count == 1 ? "the stratum " : "the strata ") + named + " of " + shown_whole(request.strat_file) +
       (count == 1 ? " lies" : " lie") + " outside the rows' positions, " + number_text(low) + " to " +
       number_text(high) + ": cmnplot draws " + (count == 1 ? "it" : "them") +
       " beyond the frame, over the column labels or the ranges");
  return warnings;
}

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

void tell(const RoadRequest& request, RoadRequest::Step step) {
  if (request.on_step) request.on_step(step);
}

// Each step of the road gives nothing when it has done its part, or the
// result that ends the road there.
using Ended = std::optional<RoadResult>;

// Each file is made in the working folder, then renamed into the output
// folder: its name must fit both.
Ended refuse_names_too_long(const std::string& output_folder, const RoadNames& names) {
  const std::size_t longest = longest_name_in(output_folder);
  for (const std::string* name : {&names.communications, &names.plot, &names.drawing}) {
    if (name->size() > longest) {
      return failed(in_folder(output_folder, *name) + ": a name of " + std::to_string(name->size()) +
                    " bytes, longer than the " + std::to_string(longest) + " the folder takes");
    }
  }
  return std::nullopt;
}

// The data set's chosen columns as a data set of their own in the working
// folder: header and rows as they are but for the columns, and the announced
// count kept, so that a data set cmnmake would refuse is refused alike.
// Named with no extension, it never meets one of the road's own files.
std::string copy_chosen_columns(const RoadRequest& request, const WorkingFolder& work) {
  dataset::DataSetReader in(request.data_set);
  const std::vector<int> chosen = request.columns(in.header());
  dataset::Header header = in.header();
  header.column_count = static_cast<std::int16_t>(chosen.size());
  for (std::size_t c = 0; c < chosen.size(); ++c) {
    header.labels[c] = in.header().labels[static_cast<std::size_t>(chosen[c])];
  }
  std::string copy = work.file("columns");
  dataset::DataSetFileWriter out(copy);
  out.write_header(header);
  dataset::Row row, kept;
  while (in.next_row(row)) {
    cmn::throw_if_stop_requested();
    kept = row;
    for (std::size_t c = 0; c < chosen.size(); ++c) {
      kept.values[c] = row.values[static_cast<std::size_t>(chosen[c])];
      kept.qualifiers[c] = row.qualifiers[static_cast<std::size_t>(chosen[c])];
    }
    out.write_row(kept);
  }
  out.finish();
  return copy;
}

// cmnmake, told both names as a person in the output folder types them;
// the data set is opened where it is and named by its last name, as from
// its own folder. The names come from a command line, so any the system
// allows is taken.
Ended convert(const RoadRequest& request, const RoadNames& names, const WorkingFolder& work, RowsSeen& rows) {
  cmnmake::NamedConversion conversion;
  conversion.data_set_name = last_name(request.data_set);
  conversion.data_set_path = request.columns ? copy_chosen_columns(request, work) : request.data_set;
  conversion.communications_name = names.communications;
  conversion.communications_path = work.file(names.communications);
  conversion.check_names = false;
  conversion.on_header = [&](const dataset::Header& header) {
    rows.header_read = true;
    rows.columns = header.column_count;
    rows.announced = header.row_count;
    const int drawn = std::clamp(static_cast<int>(header.column_count), 0, cmnplot::kMaxColumns);
    for (int c = 0; c < drawn; ++c) {
      const dataset::Label& label = header.labels[static_cast<std::size_t>(c)];
      std::size_t end = label.size();
      while (end > 0 && (label[end - 1] == ' ' || label[end - 1] == '\0')) --end;
      rows.names.push_back(cmn::to_utf8(cmn::kDefaultCodePage, std::string_view(label.data(), end)));
    }
    rows.values.resize(rows.names.size());
    rows.fields.resize(rows.names.size());
  };
  conversion.on_row = [&](const dataset::Row& row) {
    rows.positions.push_back(plot_position(row.identifier));
    for (std::size_t c = 0; c < rows.fields.size(); ++c) {
      const float v = row.values[c];
      if (!std::isfinite(v) || (request.gap_qualifier && row.qualifiers[c] == *request.gap_qualifier)) continue;
      rows.values[c].insert(v == 0 ? 0.0f : v);
      char field[communications::kValueFieldWidth];
      communications::write_value_field(v, field);
      rows.fields[c].emplace(field, sizeof field);
    }
    if (!request.gap_qualifier) return;
    cmnplot::GapColumns& gaps = rows.gaps.emplace_back();
    const int columns = std::min(rows.columns, cmnplot::kMaxColumns);
    for (int c = 1; c <= columns; ++c) {
      gaps[static_cast<std::size_t>(c)] = row.qualifiers[static_cast<std::size_t>(c - 1)] == *request.gap_qualifier;
    }
  };
  const cmnmake::ConversionOutcome converted = cmnmake::convert_named(conversion);
  if (ended_by_stop(converted.status)) return stopped();
  if (converted.status != cmnmake::kExitNormal) {
    return failed("cmnmake: " + joined(converted.messages, status_text(converted.status)));
  }
  return std::nullopt;
}

// cmnplot, answered with the same names, the run made in the working
// folder; the strat file is reached from anywhere.
Ended plot(const RoadRequest& request, const RoadNames& names, const WorkingFolder& work, RowsSeen& rows,
           std::vector<cmnplot::PlotRunOutcome::Stratum>& strata) {
  cmnplot::PlotRunRequest run;
  run.cmn_file_name = names.communications;
  if (!request.strat_file.empty()) run.strat_file_name = fs::absolute(request.strat_file).string();
  run.XPAGE = request.page_width;
  run.YPAGE = request.page_height;
  run.plot_file_name = names.plot;
  run.folder = work.path();
  run.name_form = cmnplot::NameForm::host;
  run.gaps = std::move(rows.gaps);
  cmnplot::PlotRunOutcome plotted = cmnplot::run_cmnplot_with(run);
  strata = std::move(plotted.strata);
  if (ended_by_stop(plotted.status)) return stopped();
  if (plotted.status != cmnplot::kExitDone) {
    return failed("cmnplot: " + joined(plotted.messages, status_text(plotted.status)));
  }
  return std::nullopt;
}

Ended draw(const RoadRequest& request, const RoadNames& names, const WorkingFolder& work,
           const cmnview::StrokeFont& font) {
  cmnview::ViewRequest view;
  view.plot_file = work.file(names.plot);
  view.plot_file_name = names.plot;
  view.output = work.file(names.drawing);
  view.format = request.format;
  view.page_too_large_advice = "give a smaller --page (the page is 3 inches wider and taller than it), or another -f";
  const cmnview::ViewOutcome viewed = cmnview::view_plot_file(view, font);
  if (ended_by_stop(viewed.status)) return stopped();
  // Its messages are whole lines that already begin with "cmnview: ".
  if (viewed.status != 0) return failed(joined(viewed.messages, "cmnview: " + status_text(viewed.status)));
  return std::nullopt;
}

// Moves the finished files from the working folder into the output folder:
// all of them, or none by a stop.
RoadResult put_in_place(const RoadRequest& request, const WorkingFolder& work,
                        const std::vector<std::string>& finished) {
  // A data set in the output folder bearing an output's name would be lost;
  // a folder in an output's place would refuse its rename after the others
  // were made.
  const std::optional<cmn::FileIdentity> data_set = cmn::identity_of_path(request.data_set);
  std::vector<std::string> targets;
  for (const std::string& name : finished) {
    targets.push_back(in_folder(request.output_folder, name));
    if (data_set && cmn::identity_of_path(targets.back()) == data_set)
      return failed(targets.back() + " is the data set itself and would be replaced");
    struct stat st {};
    if (::lstat(targets.back().c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      return failed("cannot put " + targets.back() + " in place: a folder of that name is there");
  }

  RoadResult result;
  const cmn::StopSignalsHeld held;
  if (cmn::stop_requested()) return stopped();
  for (std::size_t i = 0; i < finished.size(); ++i) {
    if (std::rename(work.file(finished[i]).c_str(), targets[i].c_str()) != 0) {
      const int error = errno;
      return failed("cannot put " + targets[i] + " in place: " + std::strerror(error));
    }
    result.written.push_back(targets[i]);
  }
  result.outcome = RoadResult::Outcome::done;
  return result;
}

RoadResult travel(const RoadRequest& request, const cmnview::StrokeFont& font, RowsSeen& rows,
                  std::vector<cmnplot::PlotRunOutcome::Stratum>& strata) {
  const RoadNames names = road_names(request.data_set, request.format);
  if (Ended refused = refuse_names_too_long(request.output_folder, names)) return *refused;
  const WorkingFolder work(request.output_folder, fs::path(names.communications).stem().string());
  if (Ended ended = convert(request, names, work, rows)) return *ended;
  tell(request, RoadRequest::Step::converted);
  if (Ended ended = plot(request, names, work, rows, strata)) return *ended;
  tell(request, RoadRequest::Step::plotted);
  if (Ended ended = draw(request, names, work, font)) return *ended;
  tell(request, RoadRequest::Step::drawn);

  std::vector<std::string> finished;
  if (request.keep) {
    finished.push_back(names.communications);
    finished.push_back(names.plot);
  }
  finished.push_back(names.drawing);
  return put_in_place(request, work, finished);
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
  RowsSeen rows;
  std::vector<cmnplot::PlotRunOutcome::Stratum> strata;
  RoadResult result;
  try {
    result = travel(request, font, rows, strata);
  } catch (const std::exception& e) {
    // The working folder is gone already; a stop may have caused this.
    result = cmn::stop_requested() ? stopped() : failed(e.what());
  }
  if (result.outcome != RoadResult::Outcome::stopped) result.warnings = warnings_of(request, rows, strata);
  return result;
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
