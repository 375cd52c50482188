#pragma once
// cmndata info: what a data set holds, for a person or (--json) a script.

#include "interchange/subcommand.h"

namespace cmndata {

extern const Subcommand kInfoSubcommand;

}  // namespace cmndata
