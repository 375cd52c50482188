#include "common/integer_field.h"

namespace cmn {

void write_integer_field(std::int32_t value, int width, char* out) {
  // Unsigned: the magnitude of -2^31 does not fit 32 signed bits.
  std::uint32_t magnitude = value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
  // Digits from the right end; running out of room turns the field to asterisks.
  char* p = out + width;
  do {
    if (p == out) break;
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  const bool fits = magnitude == 0 && (value >= 0 || p != out);
  if (!fits) {
    for (int i = 0; i < width; ++i) out[i] = '*';
    return;
  }
  if (value < 0) *--p = '-';
  while (p != out) *--p = ' ';
}

}  // namespace cmn
