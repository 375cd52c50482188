/*
 * Runs the viewer from start to exit status, for the command line and for callers within a
 * process. Both entry points fill a ViewRequest and hand it to one shared routine, which parses
 * the plot, draws it into memory and replaces the output file, turning exceptions into messages
 * and a status. They differ in where the font comes from and where messages go, which they pass in
 * as callables.
 */
#include "viewer/viewer_run.h"

#include <unistd.h>

#include <ostream>
#include <stdexcept>

#include "common/exit_status.h"
#include "common/program.h"
#include "common/stop_signals.h"

#include "viewer/cairo_surface.h"
#include "viewer/command_line.h"
#include "viewer/file_access.h"
#include "viewer/hpgl_surface.h"
#include "viewer/plot_file.h"
#include "viewer/renderer.h"
#include "viewer/run_stopped.h"
#include "viewer/stroke_font.h"
#include "viewer/svg_surface.h"

namespace cmnview {
namespace {

// cmnview's own statuses; success and a stop request are every program's.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Picks the surface by format and returns the finished bytes. A format that is none of HPGL, SVG
// or PDF is drawn as PNG.
std::string draw(const PlotFile& plot, const StrokeFont& font, const ViewerOptions& options, OutputFormat format) {
  if (format == OutputFormat::kHpgl) {
    HpglSurface surface;
    render_plot(plot, font, surface);
    return surface.bytes();
  }
  if (format == OutputFormat::kSvg) {
    SvgSurface surface(options.pen_width_mm);
    render_plot(plot, font, surface);
    return surface.bytes();
  }
  CairoSettings settings;
  settings.format = format == OutputFormat::kPdf ? CairoFormat::kPdf : CairoFormat::kPng;
  settings.dpi = options.dpi;
  settings.pen_width_mm = options.pen_width_mm;
  CairoSurface surface(settings);
  render_plot(plot, font, surface);
  return surface.bytes();
}

// Reads, draws and writes one plot file; every line for standard error goes
// to `report`, and `warned` follows the warnings. The font is made only once
// the plot file has been read, so a file that cannot be read costs nothing more.
template <typename FontSource, typename Report, typename Warned>
int view(const ViewRequest& request, bool from_stdin, FontSource font_source, Report report, Warned warned) {
  try {
    // The bytes go once read: the commands keep all they hold.
    const PlotFile plot = parse_plot_file(
        from_stdin ? read_plot_bytes(STDIN_FILENO, request.plot_file_name) : read_plot_bytes(request.plot_file),
        request.plot_file_name);
    for (const std::string& w : plot.warnings) report(w);
    // Lets the command line flush its warnings before the drawing starts.
    warned();
    check_stop();
    // The source may return a font by value or a reference to the caller's. Binding to a const
    // reference serves both: a temporary lives to the end of this block, and a shared font is not
    // copied.
    const auto& font = font_source();
    ViewerOptions options;
    options.dpi = request.dpi;
    options.pen_width_mm = request.pen_width_mm;
    const std::string drawing = draw(plot, font, options, request.format);
    check_stop();
    // The drawing is complete in memory by now, so an error while reading or drawing leaves the
    // output file untouched.
    replace_file(request.output, drawing);
    return cmn::kExitSuccess;
  } catch (const RunStopped&) {
    report("cmnview: interrupted");
    return cmn::stop_exit_status();
  } catch (const PlotFileError& e) {
    // Reported as it stands, without the prefix added to the messages below. The handler for
    // std::exception comes last because the first one that matches is taken.
    report(e.what());
  } catch (const PngPageTooLarge& e) {
    report(std::string("cmnview: ") + e.what() + "; " + request.page_too_large_advice);
  } catch (const std::exception& e) {
    report(std::string("cmnview: ") + e.what());
  }
  return kExitFailure;
}

}  // namespace

int run_cmnview(const std::vector<std::string>& args, ViewerStreams streams) {
  ViewerOptions options;
  OutputChoice output;
  try {
    options = parse_command_line(args);
    // Help and version are answered before an output is chosen, so they need none. The flush makes
    // a failed write show in the exit status.
    if (options.help) {
      streams.out << usage_text();
      return streams.out.flush() ? cmn::kExitSuccess : kExitFailure;
    }
    if (options.version) {
      streams.out << cmn::version_line("cmnview");
      return streams.out.flush() ? cmn::kExitSuccess : kExitFailure;
    }
    output = choose_output(options);
  } catch (const UsageError& e) {
    streams.err << "cmnview: " << e.what() << "\nTry 'cmnview --help' for more information.\n";
    return kExitUsage;
  }

  // Only the command line gives "-" this meaning; view_plot_file passes false and takes it as a
  // file name.
  const bool from_stdin = options.plot_file == "-";
  ViewRequest request;
  request.plot_file = options.plot_file;
  request.plot_file_name = from_stdin ? "<stdin>" : options.plot_file;
  request.output = output.path;
  request.format = output.format;
  request.dpi = options.dpi;
  request.pen_width_mm = options.pen_width_mm;
  return view(
      request, from_stdin, [&] { return StrokeFont(options.encoding); },
      [&](const std::string& line) { streams.err << line << "\n"; }, [&] { streams.err.flush(); });
}

// Failures caught while viewing come back as a status with their messages in order, not as
// exceptions. The font is only borrowed, so one can serve many calls.
ViewOutcome view_plot_file(const ViewRequest& request, const StrokeFont& font) {
  ViewOutcome outcome;
  outcome.status = view(
      request, false, [&]() -> const StrokeFont& { return font; },
      [&](const std::string& line) { outcome.messages.push_back(line); }, [] {});
  return outcome;
}

}  // namespace cmnview
