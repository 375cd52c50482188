#pragma once
// cmndata import: a CSV that export wrote back to a data set, every byte
// again with its descriptor; or a table of your own (R's write.csv, a
// spreadsheet) with a depth column into a new one, every change it takes to
// fit the format said as a warning. The phases are in interchange/import/.

#include "interchange/import/import_table.h"
#include "interchange/subcommand.h"

namespace cmndata {

extern const Subcommand kImportSubcommand;

}  // namespace cmndata
