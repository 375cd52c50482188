#pragma once
// The names of the wide layout's columns: row, leading, identifier,
// integer_1, integer_2, then per data column its name and the name plus _q.

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace cmndata {

inline constexpr std::array<std::string_view, 5> kWideFixedColumns = {"row", "leading", "identifier", "integer_1",
                                                                       "integer_2"};
inline constexpr std::string_view kQualifierSuffix = "_q";

// The name of each data column from its label (UTF-8, trailing blanks
// removed): an empty label becomes column_N (N from 1); a name met before,
// among the fixed columns, the names and their _q columns, gets _2, _3, ...
std::vector<std::string> wide_column_names(const std::vector<std::string>& labels);

// Trailing blanks removed.
std::string_view trim_trailing_blanks(std::string_view text);

}  // namespace cmndata
