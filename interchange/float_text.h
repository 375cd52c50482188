#pragma once
// Single-precision values as decimal text, losslessly both ways.
//
// The text written is the shortest that gives the value back by both roads a
// reader takes: read directly as single precision, and read as double
// precision and then rounded to single. The second road can round twice; for
// the few values whose shortest text then lands on the wrong neighbour, more
// digits are written. Negative zero is "-0"; infinities "INF" and "-INF", as
// Table Schema readers take them; every NaN "NaN" (its bit pattern goes to the
// descriptor).

#include <cstddef>
#include <optional>
#include <string_view>

namespace cmndata {

// The room write_float needs at `out`: the longest text is 15 characters
// ("-1.17549435e-38"), and the writer may use the bytes after the text.
inline constexpr std::size_t kFloatTextMax = 24;

// Writes the text at `out` and returns the number of characters.
std::size_t write_float(float value, char* out);

// The value of a number text: an optional sign, digits with at most one
// point, an optional exponent; or Inf, Infinity, NaN in any case, signed.
// Nothing for anything else, or a finite number beyond single precision
// (one that rounds to infinity). A value too small rounds to zero or a
// subnormal, as the nearest single-precision value.
std::optional<float> parse_float(std::string_view text);

}  // namespace cmndata
