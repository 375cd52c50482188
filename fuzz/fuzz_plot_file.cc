// The plot-file parser of cmnview on any bytes, and every plot it accepts
// drawn as HP-GL and as SVG: the command list keeps the order of the file and
// starts with the page, a closed plot ends on PLOT 999, and no pen move
// leaves the page.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "fuzz/input_file.h"
#include "viewer/hpgl_surface.h"
#include "viewer/plot_file.h"
#include "viewer/renderer.h"
#include "viewer/stroke_font.h"
#include "viewer/svg_surface.h"

namespace {

// Every coordinate pair of the PU and PD statements lies on the page.
void check_on_page(const std::string& hpgl, const cmnview::PlotsCommand& page) {
  const long most_x = std::lround(page.width * cmnview::kPlotterUnitsPerInch);
  const long most_y = std::lround(page.height * cmnview::kPlotterUnitsPerInch);
  std::size_t at = 0;
  while ((at = hpgl.find_first_of("UD", at)) != std::string::npos) {
    const std::size_t end = hpgl.find(';', at);
    FUZZ_CHECK(end != std::string::npos);
    const char* p = hpgl.c_str() + at + 1;
    while (p < hpgl.c_str() + end) {
      char* next = nullptr;
      const long x = std::strtol(p, &next, 10);
      FUZZ_CHECK(*next == ',');
      const long y = std::strtol(next + 1, &next, 10);
      FUZZ_CHECK(x >= 0 && x <= most_x && y >= 0 && y <= most_y);
      p = *next == ',' ? next + 1 : next;
    }
    at = end;
  }
}

// Every number of the SVG's paths is plain decimal text on the page, in
// points: the grid rounds a point by half a step at most.
void check_svg_on_page(const std::string& svg, const cmnview::PlotsCommand& page) {
  constexpr double kHalfStep = 0.5 / 256;
  const double most[2] = {page.width * 72 + kHalfStep, page.height * 72 + kHalfStep};
  FUZZ_CHECK(svg.ends_with("</g>\n</svg>\n"));
  const std::string key = "<path d=\"";
  for (std::size_t at = svg.find(key); at != std::string::npos; at = svg.find(key, at)) {
    at += key.size();
    const std::size_t end = svg.find('"', at);
    FUZZ_CHECK(end != std::string::npos && svg[at] == 'M');
    int coordinate = 0;
    while (at < end) {
      FUZZ_CHECK(svg[at] == 'M' || svg[at] == 'L');
      at += 2;
      for (int i = 0; i < 2; ++i, ++coordinate) {
        const std::size_t stop = std::min(svg.find(' ', at), end);
        const std::string number = svg.substr(at, stop - at);
        FUZZ_CHECK(!number.empty() && number.find_first_not_of("0123456789.") == std::string::npos);
        const double value = std::strtod(number.c_str(), nullptr);
        FUZZ_CHECK(value <= most[coordinate % 2]);
        at = stop + 1;
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const cmnview::StrokeFont font;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  cmnview::PlotFile plot;
  try {
    plot = cmnview::parse_plot_file(bytes, "FUZZ.PLT");
  } catch (const cmnview::PlotFileError& error) {
    FUZZ_CHECK(std::string_view(error.what()).rfind("FUZZ.PLT:", 0) == 0);
    return 0;
  }
  FUZZ_CHECK(!plot.commands.empty());
  const auto* page = std::get_if<cmnview::PlotsCommand>(&plot.commands.front().command);
  FUZZ_CHECK(page != nullptr && page->width > 0 && page->height > 0);
  for (std::size_t i = 1; i < plot.commands.size(); ++i) {
    FUZZ_CHECK(plot.commands[i].line > plot.commands[i - 1].line);
    FUZZ_CHECK(!std::holds_alternative<cmnview::PlotsCommand>(plot.commands[i].command));
  }
  if (plot.closed) {
    const auto* last = std::get_if<cmnview::PlotCommand>(&plot.commands.back().command);
    FUZZ_CHECK(last != nullptr && last->pen_code == cmnview::kPenEnd);
  }
  for (const std::string& warning : plot.warnings) FUZZ_CHECK(warning.rfind("FUZZ.PLT:", 0) == 0);

  cmnview::HpglSurface surface;
  try {
    cmnview::render_plot(plot, font, surface);
  } catch (const cmnview::PlotFileError& error) {
    // Only the limit of strokes refuses a plot that was read.
    FUZZ_CHECK(std::string_view(error.what()).find(": the drawing passes ") != std::string_view::npos);
    return 0;
  }
  check_on_page(surface.bytes(), *page);
  // A plot drawn once draws again: the stroke limit was not reached.
  cmnview::SvgSurface svg(0.3);
  cmnview::render_plot(plot, font, svg);
  check_svg_on_page(svg.bytes(), *page);
  return 0;
}
