/*
 * Turns loaded strata into plot commands: first the boundary lines, then the names, all placed by
 * the layout's position scale. Only the last stratum's end gets a line, so an earlier end that
 * differs from the next start stays unmarked.
 */
#include "plotter/strata.h"

#include "common/plot_format.h"

namespace cmnplot {
namespace {

void draw_line_across(PlotWriter& writer, const Layout& layout, float position) {
  const float y = layout.row_y(position);
  writer.plot(1.0f, y, cmn::kPenMove);
  writer.plot(layout.page_width + (-2.0f), y, cmn::kPenDraw);
}

}  // namespace

void draw_strata(const StrataData& strata, const Layout& layout, PlotWriter& writer) {
  const float text_height = 0.1f;
  if (strata.stratum_count == 0) return;

  for (int k = 1; k <= strata.stratum_count; ++k) {
    draw_line_across(writer, layout, strata.stratum_start[static_cast<std::size_t>(k)]);
  }
  draw_line_across(writer, layout, strata.stratum_end[static_cast<std::size_t>(strata.stratum_count)]);

  for (int k = 1; k <= strata.stratum_count; ++k) {
    const auto entry = static_cast<std::size_t>(k);
    // The names start 0.1 right of where the lines end: a page width of 11 ends the lines at 9 and
    // starts the names at 9.1.
    const float x = (layout.page_width + 0.1f) + (-2.0f);
    // Half a text height below the middle of the stratum: the name stands
    // centred on it.
    const float y = ((layout.page_height -
                      ((((strata.stratum_start[entry] + strata.stratum_end[entry]) * 0.5f) - layout.first_position) *
                       layout.vertical_scale)) -
                     (0.1f * 0.5f)) +
                    (-1.0f);
    writer.symbol(x, y, text_height, 0.0f, strata.stratum_names[entry]);
  }
}

}  // namespace cmnplot
