#pragma once
// The options export and import read alike: the CSV's dialect, the code
// page, and the columns chosen.

#include <optional>
#include <string>
#include <vector>

#include "common/code_page.h"
#include "interchange/csv/csv_dialect.h"
#include "interchange/options.h"

namespace cmndata {

namespace table_option {
inline constexpr OptionSpec kDelimiter{"delimiter", 0, "C",
                                       "the separator: ',' (default), ';' or a tab ('\\t');\n"
                                       "--tsv is --delimiter '\\t'"};
inline constexpr OptionSpec kDecimal{"decimal", 0, "C",
                                     "the decimal mark of the values: '.' (default) or ','\n"
                                     "(with --delimiter ';', as European spreadsheets write)"};
inline constexpr OptionSpec kColumns{"columns", 0, "LIST",
                                     "the data columns to take, by name, number (from 1)\n"
                                     "or range (2-5, 7-), separated by commas; import:\n"
                                     "NAME=LABEL takes NAME under the label LABEL"};
}  // namespace table_option

// The dialect of --tsv, --delimiter and --decimal. Throws UsageError.
csv::Dialect dialect_of(const ParsedOptions& line);

// The F of --scale F: what a depth is multiplied by to give the position.
// Throws UsageError.
double scale_value(std::string_view text);

// The code page of --encoding, when given. Throws UsageError.
std::optional<cmn::CodePage> code_page_of(const ParsedOptions& line);

// One column chosen by --columns: its index among the names, and the label
// given it (import's NAME=LABEL), when one is.
struct ChosenColumn {
  std::size_t index = 0;
  std::optional<std::string> label;
};

// The columns of `list` among `names`, in the order listed. A name matches
// exactly; a number or range counts the names from 1. Throws UsageError for
// a column the names do not have (listing them), one chosen twice, or a
// rename where `renames` is false.
std::vector<ChosenColumn> choose_columns(const std::string& list, const std::vector<std::string>& names, bool renames);

// The column `wanted` names among `names`: a name exactly, else a number
// from 1; nothing when it is neither.
std::optional<std::size_t> column_named(std::string_view wanted, const std::vector<std::string>& names);

// "a, b, c" of the names, each in quotes, shortened when they are many.
std::string names_listed(const std::vector<std::string>& names);

}  // namespace cmndata
