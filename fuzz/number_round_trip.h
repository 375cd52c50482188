#pragma once
// The round trip shared by the number readers' harnesses: a float printed as
// its number text and read back must print as the same text wherever the
// float spacing at the value is at most half a unit of the seventh digit.
// (Coarser than that, the nearest float to the seven digits may print one
// unit off, and the fuzzer is told nothing new.)

#include <cmath>
#include <cstdlib>
#include <string>

namespace fuzz {

inline bool seven_digits_pin_the_float(float value, const std::string& text) {
  if (!std::isfinite(value) || value == 0.0f) return true;
  const double shown = std::strtod(text.c_str(), nullptr);
  const double unit = std::pow(10.0, std::floor(std::log10(std::fabs(shown))) - 6);
  const float magnitude = std::fabs(value);
  const double spacing = static_cast<double>(std::nextafter(magnitude, INFINITY)) - static_cast<double>(magnitude);
  return spacing <= 0.5 * unit;
}

// A printed number whose nearest float is an infinity: seven digits rounded
// up from the largest floats.
inline bool beyond_single_range(const std::string& text) { return std::isinf(std::strtof(text.c_str(), nullptr)); }

}  // namespace fuzz
