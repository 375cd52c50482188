#include "viewer_run.h"

#include <istream>
#include <ostream>
#include <stdexcept>

#include "cairo_surface.h"
#include "command_line.h"
#include "file_access.h"
#include "hpgl_surface.h"
#include "plot_file.h"
#include "renderer.h"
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
    const std::string bytes = from_stdin ? read_plot_bytes(streams.in, name) : read_plot_bytes(options.plot_file);
    const PlotFile plot = parse_plot_file(bytes, name);
    for (const std::string& w : plot.warnings) streams.err << w << "\n";
    const StrokeFont font(font_file, options.encoding);
    const std::string drawing = draw(plot, font, options, output.format);
    if (output.path == "-") {
      streams.out.write(drawing.data(), static_cast<std::streamsize>(drawing.size()));
      if (!streams.out.flush()) throw std::runtime_error("cannot write the standard output");
    } else {
      replace_file(output.path, drawing);
    }
    return 0;
  } catch (const PlotFileError& e) {
    streams.err << e.what() << "\n";
  } catch (const std::exception& e) {
    streams.err << "cmnview: " << e.what() << "\n";
  }
  return kExitFailure;
}

}  // namespace cmnview
