#pragma once
// The drawing phase: border, frame, title, every column strip, tick labels,
// and the closing command.

#include "dialogue_values.h"
#include "layout.h"
#include "loaded_data.h"
#include "plot_writer.h"
#include "screen.h"

namespace cmnplot {

void draw_plot(const DialogueValues& dialogue, const LoadedData& data, const Layout& layout, PlotWriter& writer,
               Screen& screen);
void finish_plot(PlotWriter& writer);

}  // namespace cmnplot
