#pragma once
// Right-justified decimal integers in fixed widths; asterisks when too wide.

#include <cstdint>

namespace cmn {

// Writes exactly `width` characters (at most 11) to `out`.
void write_integer_field(std::int32_t value, int width, char* out);

}  // namespace cmn
