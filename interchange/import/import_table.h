#pragma once
// An import from end to end, phase after phase: the dialect, the header and
// its columns, the rows side by side (their cells read by the cell phase),
// and the check against the descriptor.

#include <optional>
#include <string>
#include <vector>

#include "common/code_page.h"
#include "interchange/import/cells.h"
#include "interchange/import/dialect_finder.h"
#include "interchange/import/header_reader.h"
#include "interchange/sidecar/descriptor_writer.h"
#include "interchange/table.h"

namespace cmndata {

struct ImportOptions {
  std::string csv;  // "-" is standard input
  // What the command line says of the dialect; nothing: the descriptor's,
  // else found from the first lines, else the default.
  import::DialectGiven dialect;
  std::string meta;      // the descriptor to restore from; empty: none
  std::string meta_out;  // the descriptor to write of a table of your own; empty: none
  import::ColumnChoice choice;
  double scale = 1;
  bool scale_given = false;
  std::optional<import::MissingValue> missing;
  std::optional<std::string> missing_text;  // --missing as typed, for the descriptor
  bool sort = false;                        // the rows in the order of their positions
  // A long table: a line per value.
  bool long_layout = false;
  std::string depth, variable, value;  // its columns; empty: cmndata's own long export
};

struct ImportResult {
  std::vector<std::string> warnings;  // FILE:LINE:COLUMN: warning: ...
  std::string dialect_note;           // the dialect found, when not the default
  dataset::Header header{};
  int rows = 0;
  // The descriptor of the new data set, for --meta-out.
  DescribedCsv described;
  cmn::CodePage code_page = cmn::kDefaultCodePage;
  Descriptor::TableChoice table;  // the choice, for the descriptor to make it again
  std::vector<KeptLabel> labels;  // every data column's
};

// Reads the CSV named in `options` and hands the header and rows to `sink`.
// Throws cmn::Failure (FILE:LINE:COLUMN: message) on the first refusal, the
// sink then not finished; UsageError for a command line that contradicts
// the descriptor.
ImportResult import_table(const ImportOptions& options, TableSink& sink);

// The same, the warnings alone.
std::vector<std::string> import_csv(const ImportOptions& options, TableSink& sink);

}  // namespace cmndata
