// placeholder until drawing lands: draws nothing
#include "drawing.h"
namespace cmnplot {
void draw_plot(const DialogueValues&, LoadedData&, const Layout&, PlotWriter&, Screen&) {}
void finish_plot(PlotWriter&) {}
}  // namespace cmnplot
