#pragma once
// The number text worked out the slow and obvious way, with exact big-integer
// arithmetic and decimal strings, to check the fast conversion against. It
// shares nothing with that conversion but the rule.

#include <string>

namespace cmnplot::test {

// For finite values only.
std::string reference_number_text(float value);

}  // namespace cmnplot::test
