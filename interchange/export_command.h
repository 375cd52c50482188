#pragma once
// cmndata export: a data set (or a communications file) as CSV, and the
// sidecar with what a CSV cannot hold.

#include <iosfwd>

#include "interchange/command_line.h"

namespace cmndata {

int run_export(const ExportOptions& options, std::ostream& err);

}  // namespace cmndata
