#pragma once
// The values every benchmark runs on, the same on every machine for a seed:
// the whole range of finite floats, and values as a laboratory records them.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace cmnbench {

// Uniform random bit patterns with the non-finite ones redrawn: every
// exponent equally likely, subnormals included.
std::vector<float> random_finite_floats(std::size_t count, std::uint32_t seed);

// Measurement-like values: one to four significant decimals at magnitudes
// from 0.01 to 10000, a fifth of them negative and one in twenty zero.
std::vector<float> measurement_values(std::size_t count, std::uint32_t seed);

}  // namespace cmnbench
