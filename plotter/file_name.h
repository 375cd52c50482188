#pragma once
// Names typed at the dialogue, as this system opens them.

#include <string>
#include <string_view>

namespace cmnplot {

// The slash separates directories here, and so does the backslash of names
// typed the old way: DATA\CORE.CMN opens DATA/CORE.CMN.
std::string host_file_name(std::string_view typed);

}  // namespace cmnplot
