#pragma once
// The strata overlay: a line across the frame at the start of every stratum
// and at the end of the last one, and every name right of the frame.

#include "plotter/layout.h"
#include "plotter/plot_writer.h"
#include "plotter/strat_loader.h"

namespace cmnplot {

// Draws nothing for a strat file without records: there is no last stratum
// whose end could be drawn.
void draw_strata(const StrataData& strata, const Layout& layout, PlotWriter& writer);

}  // namespace cmnplot
