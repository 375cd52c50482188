#pragma once
// The strata overlay: lines across the frame and names right of it, read
// from the strat file the user named.

#include "dialogue_values.h"
#include "layout.h"
#include "loaded_data.h"
#include "plot_writer.h"

namespace cmnplot {

void draw_strata(const DialogueValues& dialogue, LoadedData& data, const Layout& layout, PlotWriter& writer);

}  // namespace cmnplot
