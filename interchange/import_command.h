#pragma once
// cmndata import: a CSV back to a data set, or any table of numbers with a
// depth column into a new one.

#include <iosfwd>

#include "interchange/command_line.h"
#include "interchange/table.h"

namespace cmndata {

// Reads the CSV named in `options` and hands the header and rows to `sink`.
// Throws Failure (FILE:LINE:COLUMN: message) on the first refusal; the sink
// then has not been finished.
void import_csv(const ImportOptions& options, TableSink& sink);

// The subcommand: import_csv into a data set at options.output that appears
// only when complete. Returns the exit status; messages go to `err`.
int run_import(const ImportOptions& options, std::ostream& err);

}  // namespace cmndata
