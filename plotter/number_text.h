#pragma once
// The one rule by which cmnplot turns a number into characters: a sign
// character (blank or "-"), then at most 7 significant digits in fixed or
// exponent layout.
//
// Every finite float is covered, subnormals included. Infinities and NaN never
// arise from the plotter's own arithmetic on loaded values; should one reach
// here it prints as " INF", "-INF" or " NAN" (whatever the NaN's sign bit), so
// that a fault shows in the output instead of as a plausible number.

#include <cstddef>
#include <cstdint>
#include <string>

namespace cmnplot {

// Sign, 7 digits, point, "E", exponent sign and two exponent digits.
inline constexpr std::size_t number_text_max = 13;

std::string number_text(std::int16_t value);
std::string number_text(float value);

// The same text written into a caller's buffer of at least number_text_max
// characters, for paths that print many numbers; returns one past the last
// character written. Nothing is allocated.
char* write_number_text(char* out, std::int16_t value);
char* write_number_text(char* out, float value);

}  // namespace cmnplot
