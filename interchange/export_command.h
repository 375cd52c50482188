#pragma once
// cmndata export: a data set (or a communications file) as CSV, and the
// descriptor with what a CSV cannot hold.

#include "interchange/subcommand.h"

namespace cmndata {

extern const Subcommand kExportSubcommand;

}  // namespace cmndata
