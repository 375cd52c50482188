// The plot-file parser of cmnview on any bytes, and every plot it accepts
// drawn as HP-GL: the command list keeps the order of the file and starts
// with the page, a closed plot ends on PLOT 999, and no pen move leaves the
// page.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "viewer/hpgl_surface.h"
#include "fuzz/input_file.h"
#include "viewer/plot_file.h"
#include "viewer/renderer.h"
#include "viewer/stroke_font.h"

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
  return 0;
}
