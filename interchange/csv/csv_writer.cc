/*
 * Turns one field into CSV text, scanning it first so that a field with nothing to protect is
 * copied whole.
 */
#include "interchange/csv/csv_writer.h"

#include <cstring>

namespace cmndata::csv {
namespace {

bool needs_quotes(std::string_view field, const Dialect& dialect) {
  for (char c : field) {
    if (c == dialect.separator || c == kQuote || c == '\r' || c == '\n') return true;
  }
  return false;
}

}  // namespace

char* put_field(char* out, std::string_view field, const Dialect& dialect) {
  if (!needs_quotes(field, dialect)) {
    std::memcpy(out, field.data(), field.size());
    return out + field.size();
  }
  *out++ = kQuote;
  for (char c : field) {
    if (c == kQuote) *out++ = kQuote;
    *out++ = c;
  }
  *out++ = kQuote;
  return out;
}

void append_field(std::string& out, std::string_view field, const Dialect& dialect) {
  const std::size_t start = out.size();
  // Room for the worst case is made first, then cut to what was written: for a"b, 3 bytes, 8 are
  // made and 6 kept.
  out.resize(start + most_field_bytes(field.size()));
  char* const end = put_field(out.data() + start, field, dialect);
  out.resize(static_cast<std::size_t>(end - out.data()));
}

}  // namespace cmndata::csv
