#pragma once
// cmndata info: what a data set holds, for a person or (--json) a script.

#include <iosfwd>

#include "interchange/command_line.h"

namespace cmndata {

int run_info(const InfoOptions& options, std::ostream& err);

}  // namespace cmndata
