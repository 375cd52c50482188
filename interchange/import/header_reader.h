#pragma once
// The second phase of an import: the header line read, the layout told
// (cmndata's wide export, or a table of your own), and the columns chosen:
// the depth, the identifiers, the data columns and their labels. Every
// change a label takes to fit its 8 bytes is warned; labels that would come
// out equal are refused together, with one command that keeps every column.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dataset/dataset_reader.h"
#include "interchange/csv/csv_dialect.h"
#include "interchange/csv/csv_scanner.h"
#include "interchange/import/cells.h"
#include "interchange/sidecar/descriptor.h"

namespace cmndata::import {

// What the command line chooses of a table of your own.
struct ColumnChoice {
  std::string position;              // the depth column (name or number from 1); empty: none
  std::string id;                    // the identifier column; empty: none
  std::string columns;               // --columns LIST; empty: all the others
  std::vector<std::string> renames;  // each --rename OLD=NEW
  bool unique_labels = false;        // --labels unique
  std::optional<double> scale;       // --scale F
  bool any() const { return !position.empty() || !id.empty() || !columns.empty() || !renames.empty(); }
};

struct ChosenHeader {
  std::vector<csv::Field> fields;           // their texts are `names`
  std::vector<std::string> names;           // UTF-8
  std::optional<csv::WideColumns> wide;     // cmndata's wide layout
  std::optional<std::size_t> position, id;  // of a table of your own
  std::vector<std::size_t> data;            // the data columns taken, in order
  dataset::Header header{};
  std::vector<std::string> warnings;
};

// `fields` is the split header line. A descriptor, when one is read, gives
// the labels it keeps (never encoded again). Throws cmn::Failure with the
// place.
ChosenHeader read_header(const std::vector<csv::Field>& fields, const ColumnChoice& choice,
                         const Descriptor* descriptor, const CellReader& cells);

// A long table's choices that its import would not follow, refused: any
// --columns; of cmndata's own long export (`own`), --id, --position,
// --rename and --scale too. Throws cmn::Failure at the header of `name`.
void refuse_unread_in_long(const ColumnChoice& choice, bool own, const std::string& name);

// One --rename OLD=NEW taken apart: OLD may be quoted ("a=b") or a column's
// number. Throws UsageError.
std::pair<std::string, std::string> rename_parts(const std::string& rename);

// The way a command line names `names[i]`: the name, or its number where
// the name holds '=' or ',' or another column has it.
std::string column_on_command_line(const std::vector<std::string>& names, std::size_t i);

}  // namespace cmndata::import
