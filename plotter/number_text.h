#pragma once
// The one rule by which cmnplot turns a number into characters: a sign
// character (blank or "-"), then at most 7 significant digits in fixed or
// exponent layout.

#include <cstdint>
#include <string>

namespace cmnplot {

std::string number_text(std::int16_t value);
std::string number_text(float value);

}  // namespace cmnplot
