#pragma once
// The 8-character rendering of a single-precision value in the
// communications file: one digit, the point, one digit and a two-digit
// exponent, rounded on the value's exact decimal expansion.

#include <cstddef>

#include "communications/communications_format.h"

namespace communications {

// Writes exactly kValueFieldWidth characters to `out`.
void write_value_field(float value, char* out);

}  // namespace communications
