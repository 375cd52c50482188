#pragma once
// The one quoting rule of the CSV cmndata writes (RFC 4180): a field is put
// in double quotes when it holds the separator, a double quote, CR or LF, and
// a double quote inside is doubled.

#include <cstddef>
#include <string>
#include <string_view>

#include "interchange/csv/csv_dialect.h"

namespace cmndata::csv {

// The most bytes put_field writes for a field of `size` bytes.
constexpr std::size_t most_field_bytes(std::size_t size) { return 2 * size + 2; }

// Writes the field at `out`, which has room for most_field_bytes(field.size());
// returns the end of what it wrote.
char* put_field(char* out, std::string_view field, const Dialect& dialect);

void append_field(std::string& out, std::string_view field, const Dialect& dialect);

}  // namespace cmndata::csv
