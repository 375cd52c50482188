#pragma once
// The descriptor beside an exported CSV (--meta FILE): a Tabular Data
// Resource of the Frictionless Data convention, so that any tool that knows
// table descriptions reads the CSV right (every identifier as text, every
// value as a number, the qualifier columns as their eight characters), and,
// under a property of cmndata's own, what the CSV cannot hold, so that export
// then import gives back every byte of the data set:
//
//   {
//     "profile": "tabular-data-resource",
//     "name": "core", "path": "CORE.csv", "format": "csv", "mediatype": "text/csv",
//     "encoding": "utf-8",
//     "dialect": {"delimiter": ",", "quoteChar": "\"", "doubleQuote": true,
//                 "lineTerminator": "\n", "header": true},
//     "schema": {"fields": [{"name": "row", "type": "integer"}, ...,
//                           {"name": "WATER", "title": "WATER %", "type": "number"},
//                           {"name": "WATER_q", "type": "string", "constraints": {"enum": [...]}}],
//                "missingValues": [""], "primaryKey": ["row"]},
//     "cmndata": {
//       "version": 2,
//       "code_page": "cp437",            the code page of labels and identifiers
//       "layout": "wide",
//       "decimal": ".",
//       "header_unused": "0011223344556677",   8 bytes, hex
//       "rows_announced": 12,            the header's row count
//       "rows": 11,                      the rows the CSV holds
//       "missing_qualifier": "N",        with export --missing N: whose values are empty cells
//       "scale": 100,                    with export --scale 100: the depth column's
//       "labels": [{"column": 3, "bytes": "4142000000000000"}],
//       "kept": [{"row": 5, "identifier": "00...", "values": [{"column": 2, "bits": "7fc00001"}]}]
//     }
//   }
//
// Only what the CSV does not give back is kept: a label or identifier whose
// text, encoded again, is not its bytes (a renamed label, NUL bytes, trailing
// NULs); the bits of a NaN other than 7FC00000; the value of a cell written
// empty. Import reads this and the sidecars of cmndata 1.0
// ({"cmndata_sidecar": 1, ...}).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/code_page.h"
#include "interchange/table.h"

namespace cmndata {

// Every key of the descriptor, named once: the writer and the reader use these.
namespace descriptor_key {
inline constexpr std::string_view kProfile = "profile";
inline constexpr std::string_view kTabularDataResource = "tabular-data-resource";
inline constexpr std::string_view kName = "name";
inline constexpr std::string_view kPath = "path";
inline constexpr std::string_view kFormat = "format";
inline constexpr std::string_view kMediatype = "mediatype";
inline constexpr std::string_view kEncoding = "encoding";
inline constexpr std::string_view kDialect = "dialect";
inline constexpr std::string_view kDelimiter = "delimiter";
inline constexpr std::string_view kQuoteChar = "quoteChar";
inline constexpr std::string_view kDoubleQuote = "doubleQuote";
inline constexpr std::string_view kLineTerminator = "lineTerminator";
inline constexpr std::string_view kHeader = "header";
inline constexpr std::string_view kSchema = "schema";
inline constexpr std::string_view kFields = "fields";
inline constexpr std::string_view kType = "type";
inline constexpr std::string_view kTitle = "title";
inline constexpr std::string_view kUnit = "unit";
inline constexpr std::string_view kConstraints = "constraints";
inline constexpr std::string_view kEnum = "enum";
inline constexpr std::string_view kMaxLength = "maxLength";
inline constexpr std::string_view kDecimalChar = "decimalChar";
inline constexpr std::string_view kMissingValues = "missingValues";
inline constexpr std::string_view kPrimaryKey = "primaryKey";
inline constexpr std::string_view kOwn = "cmndata";
inline constexpr std::string_view kVersion = "version";
inline constexpr std::string_view kCodePage = "code_page";
inline constexpr std::string_view kLayout = "layout";
inline constexpr std::string_view kDecimal = "decimal";
inline constexpr std::string_view kHeaderUnused = "header_unused";
inline constexpr std::string_view kRowsAnnounced = "rows_announced";
inline constexpr std::string_view kRows = "rows";
inline constexpr std::string_view kMissingQualifier = "missing_qualifier";
inline constexpr std::string_view kLabels = "labels";
inline constexpr std::string_view kColumn = "column";
inline constexpr std::string_view kBytes = "bytes";
inline constexpr std::string_view kKept = "kept";
inline constexpr std::string_view kRow = "row";
inline constexpr std::string_view kIdentifier = "identifier";
inline constexpr std::string_view kValues = "values";
inline constexpr std::string_view kBits = "bits";
inline constexpr std::string_view kIntegers = "integers";
inline constexpr std::string_view kTable = "table";
inline constexpr std::string_view kPosition = "position";
inline constexpr std::string_view kScale = "scale";
inline constexpr std::string_view kMissing = "missing";
inline constexpr std::string_view kColumns = "columns";
// The sidecar of cmndata 1.0: its own keys besides those above.
inline constexpr std::string_view kLegacyVersion = "cmndata_sidecar";
inline constexpr std::string_view kLegacyNans = "nans";
}  // namespace descriptor_key

inline constexpr int kDescriptorVersion = 2;
inline constexpr int kLegacySidecarVersion = 1;
inline constexpr std::uint32_t kPlainNanBits = 0x7FC00000;

// A value's bits that the CSV does not carry: a NaN's payload, the value of
// a cell written empty.
struct KeptValue {
  int column = 0;  // 1-based
  std::uint32_t bits = 0;
};

struct KeptRow {
  int row = 0;  // 1-based, as the CSV's row column
  std::optional<dataset::Identifier> identifier;
  std::vector<KeptValue> values;
  // The leading integer and the two row integers, which the long layout has
  // no columns for: kept where one is not 0.
  std::optional<std::array<std::int32_t, 3>> integers;
};

struct KeptLabel {
  int column = 0;  // 1-based
  Label bytes{};
};

// What import needs of a descriptor, and export writes.
struct Descriptor {
  cmn::CodePage code_page = cmn::kDefaultCodePage;
  std::array<unsigned char, kHeaderUnusedBytes> header_unused{};
  int rows_announced = 0;
  std::optional<int> rows;  // the rows of the CSV; not known of a 1.0 sidecar
  std::optional<char> missing_qualifier;
  // Export's --scale: the depth column is the position divided by it.
  std::optional<double> scale;
  // The CSV's dialect as written; nothing in a sidecar of cmndata 1.0.
  std::optional<char> delimiter, decimal;
  // The data columns of the long layout, whose CSV may hold no line of some.
  std::optional<int> columns;
  // "wide", "long", or "table": a table of your own, which import takes
  // again as it took it the first time.
  std::string layout;
  struct TableChoice {
    std::string position, id, missing;  // as the command line gave them; empty: none
    double scale = 1;
  };
  TableChoice table;
  std::vector<KeptLabel> labels;
  std::vector<KeptRow> kept;  // in row order
  // The schema's field names, titles and units, in order: the columns of
  // the CSV ("" where a field has none).
  std::vector<std::string> field_names;
  std::vector<std::string> field_titles;
  std::vector<std::string> field_units;
};

// The largest descriptor read: far more than one for the largest data set,
// every value a NaN with a payload of its own, would take.
inline constexpr std::size_t kLargestDescriptorBytes = std::size_t{256} << 20;

}  // namespace cmndata
