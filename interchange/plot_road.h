#pragma once
// The whole road of one data set in one process: the communications file as
// cmnmake writes it, the plot file as cmnplot writes it, and the drawing as
// cmnview draws it; byte for byte what this gives, run by hand in DIR:
//
//   printf '\n\n' | cmnmake DATASET,CORE.CMN
//   printf 'CORE.CMN\nSTRAT\nCORE.PLT\n10,12\n' | cmnplot
//   cmnview -f svg -o CORE.svg CORE.PLT
//
// The communications file is named after the data set, and that name is the
// plot's title. Any name the system allows is taken: the rules of typed
// names belong to the programs' dialogues (which cannot take such a name at
// all). All three are made in a working folder inside DIR, each
// output renamed into DIR only when the whole road has been gone, so that
// nothing half-written ever shows there and a failure or a stop leaves
// nothing behind. Nothing of the process changes (no working folder, no
// mask, no handler): runs of different data sets may go at once, one per
// thread (batch.h).

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/dataset_reader.h"
// cmnview's: its OutputFormat and StrokeFont.
#include "viewer/viewer_run.h"

namespace cmndata {

struct RoadRequest {
  std::string data_set;
  std::string strat_file;     // empty: no strata
  float page_width = 10.0f;   // XPAGE, in inches
  float page_height = 12.0f;  // YPAGE
  cmnview::OutputFormat format = cmnview::OutputFormat::kSvg;
  std::string output_folder;  // must exist (output_folder.h)
  // Leave the communications and plot files in the output folder beside the drawing.
  bool keep = false;
  // The qualifier whose cells are gaps: each column's curve is broken there,
  // one LINE for each run of rows between them (a run of one point drawn as
  // the LINE's marker alone). Nothing: cmnplot's drawing, byte for byte.
  std::optional<char> gap_qualifier;
  // Given: the columns drawn, by their index in the data set's header, in
  // the order to draw them (a failure thrown refuses the data set). cmnmake
  // then reads a copy of the data set that holds only those, made in the
  // working folder, so the drawing is the one of a data set of those
  // columns under the same name.
  std::function<std::vector<int>(const dataset::Header&)> columns;
  // Told each step as it is done, on the road's thread: a caller's view of
  // the road's progress (a test acts there).
  enum class Step { converted, plotted, drawn };
  std::function<void(Step)> on_step;
};

struct RoadResult {
  enum class Outcome { done, failed, stopped };
  Outcome outcome = Outcome::failed;
  // When it failed: what the program that failed printed, its lines joined
  // by "; ", after the program's name: "cmnmake: UNEXPECTED END-OF-FILE".
  std::string message;
  std::vector<std::string> written;  // in the output folder, the drawing last
  // What the drawing will not show as the data set means it, whatever the
  // outcome: "DATASET: warning: ..." (positions that turn back, more
  // columns or rows than cmnplot draws, strata beyond the rows).
  std::vector<std::string> warnings;

  bool ok() const { return outcome == Outcome::done; }
};

// What the road names its files in the output folder: CORE.SET gives
// CORE.CMN, CORE.PLT and CORE.svg (the format's name as extension).
struct RoadNames {
  std::string communications;
  std::string plot;
  std::string drawing;
};
RoadNames road_names(std::string_view data_set, cmnview::OutputFormat format);

// Draws with `font`, which is only read: one font serves every thread.
RoadResult plot_road(const RoadRequest& request, const cmnview::StrokeFont& font);
// Makes the font cmnview draws with, for this one road.
RoadResult plot_road(const RoadRequest& request);

}  // namespace cmndata
