#pragma once
// cmndata import: a CSV back to a data set, or any table of numbers with a
// depth column into a new one.

#include <optional>
#include <string>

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
  bool encoding_given = false;  // else the sidecar's, when one is named
  std::string meta;             // empty: no sidecar
  std::string position;  // header name (or 1-based number) of the depth column; empty: none
  double scale = 1;
  bool scale_given = false;
  std::string id;  // the identifier column; empty: none
  std::optional<MissingValue> missing;
};

// Reads the CSV named in `options` and hands the header and rows to `sink`.
// Throws cmn::Failure (FILE:LINE:COLUMN: message) on the first refusal; the
// sink then has not been finished.
void import_csv(const ImportOptions& options, TableSink& sink);

}  // namespace cmndata
