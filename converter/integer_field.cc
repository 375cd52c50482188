/*
 * Writes an integer right-aligned into a field of fixed width, without a terminating zero, or
 * fills the field with asterisks when the number does not fit.
 */
#include "integer_field.h"

#include <cstring>

namespace cmnmake {

void write_integer_field(std::int32_t value, int width, char* out) {
  char digits[10];
  int n = 0;
  // Widened first: the magnitude of -2^31 does not fit 32 bits.
  std::int64_t magnitude = value < 0 ? -static_cast<std::int64_t>(value) : value;
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  const int length = n + (value < 0 ? 1 : 0);
  // The sign counts too: -1234 needs 5 places, so width 4 gives "****".
  if (length > width) {
    std::memset(out, '*', static_cast<std::size_t>(width));
    return;
  }
  std::memset(out, ' ', static_cast<std::size_t>(width - length));
  char* p = out + (width - length);
  if (value < 0) *p++ = '-';
  while (n > 0) *p++ = digits[--n];
}

}  // namespace cmnmake
