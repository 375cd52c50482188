#pragma once
// Axis ticks at round values, 1, 2 or 5 times a power of ten apart, and
// their labels in the fewest characters that say the value exactly.

#include <string>
#include <vector>

namespace diagram {

struct Tick {
  double value = 0;
  std::string label;
};

// The ticks within [low, high] (low < high, both finite) of the round step
// that gives four to eight of them, or the nearest count to that where no
// step does.
std::vector<Tick> round_ticks(double low, double high);

// The multiples of `step` (a round step, 1, 2 or 5 × 10^k) within [low, high].
std::vector<Tick> ticks_every(double step, double low, double high);

// "20", "0.05", "7000", "1.5e-320", "−3": the value n × 10^exponent in
// its fewest digits, fixed up to six characters (or where no longer than
// with an exponent), with a typeset minus.
std::string round_label(long long n, int exponent);

}  // namespace diagram
