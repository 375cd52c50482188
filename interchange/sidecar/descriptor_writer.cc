/*
 * Builds the descriptor's JSON by hand, as text in a fixed order of keys, and writes it through an
 * OutputFile. write_descriptor() first gathers the general part from the DescribedCsv, then
 * cmndata's own property, mostly from the Descriptor, and lastly the kept rows, which are written
 * in pieces as they grow. The small helpers each return a finished piece of JSON, so the commas
 * between pieces are the caller's business.
 */
#include "interchange/sidecar/descriptor_writer.h"

#include <cstdio>
#include <filesystem>

#include "common/output_file.h"
#include "interchange/text_encoding.h"

namespace cmndata {
namespace {

namespace fs = std::filesystem;
namespace key = descriptor_key;

// "\"key\": "
std::string named(std::string_view k) {
  std::string s;
  append_json_string(s, k);
  return s + ": ";
}

// The quotes are part of the result. A tab as separator must come out escaped, since JSON allows
// no raw control byte in a string.
std::string text(std::string_view t) {
  std::string s;
  append_json_string(s, t);
  return s;
}

// The convention's names are lower case letters, digits and . _ - /.
std::string resource_name(const std::string& csv_path) {
  // "data/CORE 2.csv" has the stem "CORE 2" and becomes "core-2". The loop goes by bytes, so a
  // character of two bytes in UTF-8 becomes two dashes.
  std::string name = csv_path == "-" ? "table" : fs::path(csv_path).stem().string();
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-')) c = '-';
  }
  return name.empty() ? "table" : name;
}

}  // namespace

// The CSV as the descriptor's folder reaches it.
std::string described_path(const std::string& csv_path, const std::string& descriptor_path) {
  std::error_code error;
  // Both paths are made absolute and compared as text only; links are not followed. With
  // out/CORE.csv and out/meta/core.json the result is ../CORE.csv. Where no relative path exists,
  // the CSV's path is used as given.
  const fs::path folder = fs::absolute(fs::path(descriptor_path), error).parent_path();
  const fs::path relative = fs::absolute(fs::path(csv_path), error).lexically_relative(folder);
  return relative.empty() ? csv_path : relative.generic_string();
}

namespace {

std::string field_json(const DescribedField& f, char decimal) {
  std::string s = "{" + named(key::kName) + text(f.name);
  if (!f.title.empty()) s += ", " + named(key::kTitle) + text(f.title);
  switch (f.type) {
    case FieldType::integer: s += ", " + named(key::kType) + text("integer"); break;
    case FieldType::number:
      s += ", " + named(key::kType) + text("number");
      // Readers of the schema take the mark from each field, not the dialect.
      if (decimal != '.') s += ", " + named(key::kDecimalChar) + text(std::string(1, decimal));
      break;
    case FieldType::text:
      s += ", " + named(key::kType) + text("string");
      // 0 stands for no limit, and then no constraint is written.
      if (f.most_characters > 0) {
        s += ", " + named(key::kConstraints) + "{" + named(key::kMaxLength) + std::to_string(f.most_characters) + "}";
      }
      break;
    case FieldType::qualifier: {
      // A blank qualifier is an empty cell, a missing value: only the seven
      // letters are listed.
      s += ", " + named(key::kType) + text("string") + ", " + named(key::kConstraints) + "{" + named(key::kEnum) + "[";
      for (std::size_t q = 1; q < dataset::qualifier_table.size(); ++q) {
        s += (q > 1 ? ", " : "") + text(std::string(1, dataset::qualifier_table[q]));
      }
      s += "]}";
      break;
    }
  }
  return s + "}";
}

std::string bits_text(std::uint32_t bits) {
  char b[16];
  // Padded to eight digits, since the reader demands exactly two for each of the four bytes: the
  // bits 1 become "00000001".
  std::snprintf(b, sizeof b, "%08x", bits);
  return b;
}

}  // namespace

void write_descriptor(const std::string& path, const DescribedCsv& csv, const Descriptor& d) {
  // The layout, separator and decimal mark written are those of `csv`; the members of `d` for the
  // same things are not looked at here.
  const bool tabs = csv.dialect.separator == '\t';
  std::string s = "{\n";
  s += "  " + named(key::kProfile) + text(key::kTabularDataResource) + ",\n";
  s += "  " + named(key::kName) + text(resource_name(csv.csv_path)) + ",\n";
  // A CSV on standard output has no path to point at, so the key is left out and the name above is
  // "table".
  if (csv.csv_path != "-") s += "  " + named(key::kPath) + text(described_path(csv.csv_path, path)) + ",\n";
  // The convention's format is csv whatever the delimiter; the dialect tells.
  s += "  " + named(key::kFormat) + text("csv") + ",\n";
  s += "  " + named(key::kMediatype) + text(tabs ? "text/tab-separated-values" : "text/csv") + ",\n";
  s += "  " + named(key::kEncoding) + text("utf-8") + ",\n";
  s += "  " + named(key::kDialect) + "{" + named(key::kDelimiter) + text(std::string(1, csv.dialect.separator)) + ", " +
       named(key::kQuoteChar) + text(std::string(1, csv::kQuote)) + ", " + named(key::kDoubleQuote) + "true, " +
       named(key::kLineTerminator) + text(std::string(1, csv::kLineEnd)) + ", " + named(key::kHeader) + "true},\n";
  s += "  " + named(key::kSchema) + "{\n    " + named(key::kFields) + "[";
  for (std::size_t i = 0; i < csv.fields.size(); ++i) {
    s += (i == 0 ? "\n      " : ",\n      ") + field_json(csv.fields[i], csv.dialect.decimal);
  }
  s += csv.fields.empty() ? "],\n" : "\n    ],\n";
  s += "    " + named(key::kMissingValues) + "[";
  for (std::size_t i = 0; i < csv.missing_values.size(); ++i) s += (i == 0 ? "" : ", ") + text(csv.missing_values[i]);
  s += "]";
  // The list before it ends without a comma, so this optional key brings its own in front.
  if (csv.layout == "wide") s += ",\n    " + named(key::kPrimaryKey) + "[" + text("row") + "]";
  s += "\n  },\n";
  s += "  " + named(key::kOwn) + "{\n";
  s += "    " + named(key::kVersion) + std::to_string(kDescriptorVersion) + ",\n";
  s += "    " + named(key::kCodePage) + text(cmn::code_page_name(d.code_page)) + ",\n";
  s += "    " + named(key::kLayout) + text(csv.layout) + ",\n";
  s += "    " + named(key::kDecimal) + text(std::string(1, csv.dialect.decimal)) + ",\n";
  s += "    " + named(key::kHeaderUnused) +
       text(hex(std::string_view(reinterpret_cast<const char*>(d.header_unused.data()), d.header_unused.size()))) +
       ",\n";
  s += "    " + named(key::kRowsAnnounced) + std::to_string(d.rows_announced) + ",\n";
  // From here on each optional key ends with a comma of its own. That works because "labels" and
  // "kept" are written even when empty, and "kept" is last.
  if (d.rows) s += "    " + named(key::kRows) + std::to_string(*d.rows) + ",\n";
  if (d.columns) s += "    " + named(key::kColumns) + std::to_string(*d.columns) + ",\n";
  if (csv.layout == "table") {
    char scale[32];
    // 17 significant digits bring back the same double when read: 0.1 is written as
    // 0.10000000000000001. The longest such text has 24 characters, so the buffer is large enough.
    std::snprintf(scale, sizeof scale, "%.17g", d.table.scale);
    s += "    " + named(key::kTable) + "{" + named(key::kPosition) + text(d.table.position) + ", " +
         named(key::kIdentifier) + text(d.table.id) + ", " + named(key::kScale) + scale + ", " + named(key::kMissing) +
         text(d.table.missing) + "},\n";
  }
  if (d.scale) {
    char scale[32];
    std::snprintf(scale, sizeof scale, "%.17g", *d.scale);
    s += "    " + named(key::kScale) + scale + ",\n";
  }
  if (d.missing_qualifier)
    s += "    " + named(key::kMissingQualifier) + text(std::string(1, *d.missing_qualifier)) + ",\n";
  s += "    " + named(key::kLabels) + "[";
  for (std::size_t i = 0; i < d.labels.size(); ++i) {
    s += (i == 0 ? "\n      {" : ",\n      {") + named(key::kColumn) + std::to_string(d.labels[i].column) + ", " +
         named(key::kBytes) + text(hex(std::string_view(d.labels[i].bytes.data(), d.labels[i].bytes.size()))) + "}";
  }
  s += d.labels.empty() ? "],\n" : "\n    ],\n";
  s += "    " + named(key::kKept) + "[";
  cmn::OutputFile out(path);
  // The rows must come in rising order without repeats, as the reader refuses anything else; the
  // order is not checked here.
  for (std::size_t i = 0; i < d.kept.size(); ++i) {
    const KeptRow& r = d.kept[i];
    // The comma depends on the index, not on whether s is empty, so emptying s between two rows
    // loses no separator.
    s += (i == 0 ? "\n      {" : ",\n      {") + named(key::kRow) + std::to_string(r.row);
    if (r.identifier) {
      s += ", " + named(key::kIdentifier) + text(hex(std::string_view(r.identifier->data(), r.identifier->size())));
    }
    if (r.integers) {
      // All three are written even if only one is not 0, because the reader tells them apart by
      // their place in the list.
      s += ", " + named(key::kIntegers) + "[" + std::to_string((*r.integers)[0]) + ", " +
           std::to_string((*r.integers)[1]) + ", " + std::to_string((*r.integers)[2]) + "]";
    }
    if (!r.values.empty()) {
      s += ", " + named(key::kValues) + "[";
      for (std::size_t v = 0; v < r.values.size(); ++v) {
        s += (v == 0 ? "{" : ", {") + named(key::kColumn) + std::to_string(r.values[v].column) + ", " +
             named(key::kBits) + text(bits_text(r.values[v].bits)) + "}";
      }
      s += "]";
    }
    s += "}";
    // Written as it goes: the kept rows of a large set run to megabytes.
    if (s.size() > (1u << 16)) {
      out.write(s);
      s.clear();
    }
  }
  s += d.kept.empty() ? "]\n" : "\n    ]\n";
  s += "  }\n}\n";
  // Writes what is left since the last piece: for a small descriptor the whole text, as nothing
  // was written before. commit() has to follow the last write, and an exception on the way here
  // leaves it uncalled.
  out.write(s);
  out.commit();
}

}  // namespace cmndata
