// placeholder until layout lands
#include "layout.h"
namespace cmnplot {
Layout compute_layout(float, float, const LoadedData&) { return {}; }
float Layout::row_y(float) const { return 0.0f; }
float Layout::value_x(const LoadedData&, int, float) const { return 0.0f; }
float Layout::strip_text_x(int, float) const { return 0.0f; }
}  // namespace cmnplot
