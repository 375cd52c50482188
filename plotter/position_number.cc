// placeholder until layout lands
#include "layout.h"
namespace cmnplot {
float position_number(std::string_view) { return 0.0f; }
}  // namespace cmnplot
