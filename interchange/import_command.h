#pragma once
// cmndata import: a CSV that export wrote back to a data set, every byte
// again with its descriptor; or a table of your own (R's write.csv, a
// spreadsheet) with a depth column into a new one, every change it takes to
// fit the format said as a warning.

#include <optional>
#include <string>
#include <vector>

#include "common/code_page.h"
#include "interchange/csv/csv_dialect.h"
#include "interchange/subcommand.h"
#include "interchange/table.h"

namespace cmndata {

extern const Subcommand kImportSubcommand;

struct MissingValue {
  float value = 0;
  char qualifier = ' ';
};

struct ImportOptions {
  std::string csv;  // "-" is standard input
  csv::Dialect dialect;
  cmn::CodePage encoding = cmn::kDefaultCodePage;
  bool encoding_given = false;  // else the descriptor's, when one is named
  std::string meta;             // the descriptor to restore from; empty: none
  std::string meta_out;         // the descriptor to write of a table of your own; empty: none
  std::string position;         // header name (or 1-based number) of the depth column; empty: none
  double scale = 1;
  bool scale_given = false;
  std::string id;       // the identifier column; empty: none
  std::string columns;  // --columns of a table of your own; empty: all the others
  std::optional<MissingValue> missing;
  bool sort = false;  // the rows in the order of their positions
};

// Reads the CSV named in `options` and hands the header and rows to `sink`.
// Throws cmn::Failure (FILE:LINE:COLUMN: message) on the first refusal; the
// sink then has not been finished. The warnings (FILE:LINE:COLUMN: warning:
// ...) are returned.
std::vector<std::string> import_csv(const ImportOptions& options, TableSink& sink);

}  // namespace cmndata
