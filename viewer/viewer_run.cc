#include "viewer_run.h"

#include <unistd.h>

#include <ostream>
#include <stdexcept>

#include "common/stop_signals.h"

#include "cairo_surface.h"
#include "command_line.h"
#include "file_access.h"
#include "hpgl_surface.h"
#include "plot_file.h"
#include "renderer.h"
#include "run_stopped.h"
#include "stroke_font.h"

namespace cmnview {
namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

std::string draw(const PlotFile& plot, const StrokeFont& font, const ViewerOptions& options,
                 OutputFormat format) {
  if (format == OutputFormat::kHpgl) {
    HpglSurface surface;
    render_plot(plot, font, surface);
    return surface.bytes();
  }
  CairoSettings settings;
  settings.format = format == OutputFormat::kPdf   ? CairoFormat::kPdf
                    : format == OutputFormat::kPng ? CairoFormat::kPng
                                                   : CairoFormat::kSvg;
  settings.dpi = options.dpi;
  settings.pen_width_mm = options.pen_width_mm;
  CairoSurface surface(settings);
  render_plot(plot, font, surface);
  return surface.bytes();
}

}  // namespace

int run_cmnview(const std::vector<std::string>& args, ViewerStreams streams,
                const std::filesystem::path& font_file) {
  ViewerOptions options;
  OutputChoice output;
  try {
    options = parse_command_line(args);
    if (options.help) {
      streams.out << usage_text();
      return streams.out.flush() ? 0 : kExitFailure;
    }
    if (options.version) {
      streams.out << "cmnview " << CMN_VERSION << "\n";
      return streams.out.flush() ? 0 : kExitFailure;
    }
    output = choose_output(options);
  } catch (const UsageError& e) {
    streams.err << "cmnview: " << e.what() << "\nTry 'cmnview --help' for more information.\n";
    return kExitUsage;
  }

  try {
    const bool from_stdin = options.plot_file == "-";
    const std::string name = from_stdin ? "<stdin>" : options.plot_file;
    // The bytes go once read: the commands keep all they hold.
    const PlotFile plot = parse_plot_file(
        from_stdin ? read_plot_bytes(STDIN_FILENO, name) : read_plot_bytes(options.plot_file), name);
    for (const std::string& w : plot.warnings) streams.err << w << "\n";
    streams.err.flush();
    check_stop();
    const StrokeFont font(font_file, options.encoding);
    const std::string drawing = draw(plot, font, options, output.format);
    check_stop();
    replace_file(output.path, drawing);
    return 0;
  } catch (const RunStopped&) {
    streams.err << "cmnview: interrupted\n";
    return cmn::stop_exit_status();
  } catch (const PlotFileError& e) {
    streams.err << e.what() << "\n";
  } catch (const std::exception& e) {
    streams.err << "cmnview: " << e.what() << "\n";
  }
  return kExitFailure;
}

}  // namespace cmnview
