#pragma once
// The whole run of cmnview: command line, plot file, drawing, output.

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

#include "viewer/command_line.h"
#include "viewer/stroke_font.h"

namespace cmnview {

// The plot file "-" is read from descriptor 0 and the drawing "-" written to
// descriptor 1, so that a stop request ends a wait on either.
struct ViewerStreams {
  std::ostream& out;  // help, version
  std::ostream& err;  // errors and warnings
};

// Returns the exit status: 0 drawn, 1 failure, 2 wrong command line, 128
// plus the signal after a stop request.
int run_cmnview(const std::vector<std::string>& args, ViewerStreams streams);

// One drawing for a caller that has the command line's choices and a font,
// drawing many files with one font: the same drawing as the run, and the
// lines it writes to standard error. A stop request of the process
// (cmn::stop_requested) ends it with 128 plus the signal and no drawing.
struct ViewRequest {
  std::filesystem::path plot_file;  // read
  std::string plot_file_name;       // named in the messages
  std::filesystem::path output;     // written as a whole, or not at all
  OutputFormat format = OutputFormat::kSvg;
  double dpi = kDefaultDpi;
  double pen_width_mm = kDefaultPenWidthMm;
  // What the message of a page too large for a PNG tells the user to do,
  // in the terms of the caller's own options.
  std::string page_too_large_advice = "give a smaller --dpi";
};
struct ViewOutcome {
  int status = 1;
  std::vector<std::string> messages;
};
// `font` is only read: one font serves several threads at once.
ViewOutcome view_plot_file(const ViewRequest& request, const StrokeFont& font);

}  // namespace cmnview
