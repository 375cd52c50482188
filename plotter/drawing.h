#pragma once
// The drawing phase: border, frame, title, every column strip, tick labels,
// and the closing command.

#include "plotter/dialogue_values.h"
#include "plotter/layout.h"
#include "plotter/loaded_data.h"
#include "plotter/plot_writer.h"
#include "plotter/screen.h"

namespace cmnplot {

void draw_plot(const DialogueValues& dialogue, const LoadedData& data, const Layout& layout, PlotWriter& writer,
               Screen& screen);
void finish_plot(PlotWriter& writer);

}  // namespace cmnplot
