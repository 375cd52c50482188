/*
 * Builds the sidecar's JSON as text while the table passes, without holding the rows. The
 * constructor writes the head and leaves the "rows" array open, row() adds an entry to it where
 * one is needed, and finish() closes the array and commits the file. So finish() has to come once,
 * after the last row.
 */
#include "interchange/sidecar/sidecar_writer.h"

#include <bit>
#include <cstdio>

#include "interchange/text_encoding.h"

namespace cmndata {

SidecarWriter::SidecarWriter(const std::string& path, cmn::CodePage page, const TableHeader& header,
                             const std::vector<std::pair<int, Label>>& labels)
    : file_(path) {
  std::string s = "{\n  \"cmndata_sidecar\": " + std::to_string(kSidecarVersion) + ",\n  \"encoding\": ";
  append_json_string(s, cmn::code_page_name(page));
  s += ",\n  \"header_unused\": \"" +
       hex(std::string_view(reinterpret_cast<const char*>(header.unused.data()), header.unused.size())) + "\",\n";
  s += "  \"rows_announced\": " + std::to_string(header.row_count) + ",\n  \"labels\": [";
  for (std::size_t i = 0; i < labels.size(); ++i) {
    s += i == 0 ? "\n    " : ",\n    ";
    s += "{\"column\": " + std::to_string(labels[i].first) + ", \"bytes\": \"" +
         hex(std::string_view(labels[i].second.data(), labels[i].second.size())) + "\"}";
  }
  s += labels.empty() ? "],\n  \"rows\": [" : "\n  ],\n  \"rows\": [";
  file_.write(s);
}

void SidecarWriter::row(int number, const TableRow& row, int columns, bool identifier_needed) {
  std::string s;
  bool any_nan = false;
  for (int c = 0; c < columns; ++c) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(row.values[static_cast<std::size_t>(c)]);
    // Passes over finite numbers, infinities (mantissa zero) and the one plain NaN; 7F800001,
    // exponent all ones and mantissa 1, is kept. Bits are compared because a NaN never equals
    // another as a float.
    if ((bits & 0x7F800000u) != 0x7F800000u || (bits & 0x007FFFFFu) == 0 || bits == kPlainNanBits) continue;
    s += any_nan ? ", " : ", \"nans\": [";
    any_nan = true;
    char b[16];
    std::snprintf(b, sizeof b, "%08x", bits);
    s += "{\"column\": " + std::to_string(c + 1) + ", \"bits\": \"" + b + "\"}";
  }
  if (any_nan) s += "]";
  if (!identifier_needed && !any_nan) return;
  // The comma goes before an entry, since no entry knows whether another follows. entries_ also
  // tells finish() whether the array stayed empty.
  std::string entry = entries_ == 0 ? "\n    " : ",\n    ";
  entry += "{\"row\": " + std::to_string(number);
  if (identifier_needed) {
    entry += ", \"identifier\": \"" + hex(std::string_view(row.identifier.data(), row.identifier.size())) + "\"";
  }
  entry += s + "}";
  ++entries_;
  file_.write(entry);
}

void SidecarWriter::finish() {
  file_.write(entries_ == 0 ? "]\n}\n" : "\n  ]\n}\n");
  file_.commit();
}

}  // namespace cmndata
