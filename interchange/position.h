#pragma once
// A row's position, the number cmnplot places the row by: characters 5 to 8
// of the row text it takes from the communications file, which is the first
// half of the identifier as cmnplot reads it (its reader passes over NUL
// bytes, and a CR or the end mark 1A ends the line it reads).

#include <optional>

#include "interchange/table.h"

namespace cmndata {

// Nothing where cmnplot stops on the row ("Overflow").
std::optional<float> plot_position(const Identifier& identifier);

}  // namespace cmndata
