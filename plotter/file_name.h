#pragma once
// Names typed at the dialogue, as this system opens them.

#include <string>
#include <string_view>

namespace cmnplot {

// The slash separates directories here, and so does the backslash of names
// typed the old way: DATA\CORE.CMN opens DATA/CORE.CMN. A name that is not
// absolute is taken in `folder` when one is given, as if the run had been
// started there: a caller running many at once cannot change the process's
// working folder.
std::string host_file_name(std::string_view typed, std::string_view folder = {});

}  // namespace cmnplot
