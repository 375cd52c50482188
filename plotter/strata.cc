// placeholder until strata land: draws nothing
#include "strata.h"
namespace cmnplot {
void draw_strata(const DialogueValues&, LoadedData&, const Layout&, PlotWriter&) {}
}  // namespace cmnplot
