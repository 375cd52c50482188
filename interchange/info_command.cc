#include "info_command.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <ostream>

#include "common/stop_signals.h"
#include "data_set_file.h"
#include "failure.h"
#include "float_text.h"
#include "output_file.h"
#include "text_encoding.h"
#include "wide_layout.h"

namespace cmndata {
namespace {

struct ColumnStats {
  float min = std::numeric_limits<float>::infinity();
  float max = -std::numeric_limits<float>::infinity();
  double sum = 0;
  long finite = 0, infinite = 0, nan = 0;
  std::array<long, 8> qualifiers{};  // by code
};

struct Summary {
  std::string name;
  bool communications = false;
  const TableHeader* header = nullptr;
  std::vector<std::string> labels;  // UTF-8, trailing blanks removed
  int rows = 0;
  long rows_with_extra = 0;
  std::vector<ColumnStats> columns;
  std::optional<Damage> damage;
};

std::string float_text(float v) {
  char t[kFloatTextMax];
  return std::string(t, write_float(v, t));
}

std::string mean_text(const ColumnStats& s) {
  if (s.finite == 0) return "";
  char t[32];
  const auto r = std::to_chars(t, t + sizeof t, s.sum / static_cast<double>(s.finite));
  return std::string(t, r.ptr);
}

int code_of(char q) {
  for (int i = 0; i < 8; ++i) {
    if (kQualifierCharacters[static_cast<std::size_t>(i)] == q) return i;
  }
  return 0;
}

std::string unused_hex(const TableHeader& h) {
  return hex(std::string_view(reinterpret_cast<const char*>(h.unused.data()), h.unused.size()));
}

std::string as_json(const Summary& s) {
  const TableHeader& h = *s.header;
  std::string o = "{\n  \"file\": ";
  append_json_string(o, s.name);
  o += ",\n  \"kind\": ";
  o += s.communications ? "\"communications file\"" : "\"data set\"";
  o += ",\n  \"rows\": " + std::to_string(s.rows) + ",\n  \"rows_announced\": " + std::to_string(h.row_count);
  o += ",\n  \"columns\": " + std::to_string(h.column_count) + ",\n  \"labels\": [";
  for (std::size_t i = 0; i < s.labels.size(); ++i) {
    if (i > 0) o += ", ";
    append_json_string(o, s.labels[i]);
  }
  o += "],\n  \"header_unused\": \"" + unused_hex(h) + "\"";
  o += ",\n  \"header_bytes_beyond_fields\": " + std::to_string(h.bytes_passed_over);
  o += ",\n  \"rows_with_bytes_beyond_fields\": " + std::to_string(s.rows_with_extra);
  o += ",\n  \"column_summaries\": [";
  for (std::size_t c = 0; c < s.columns.size(); ++c) {
    const ColumnStats& st = s.columns[c];
    o += c == 0 ? "\n    {" : ",\n    {";
    o += "\"column\": " + std::to_string(c + 1) + ", \"label\": ";
    append_json_string(o, s.labels[c]);
    if (st.finite > 0) {
      o += ", \"min\": " + float_text(st.min) + ", \"max\": " + float_text(st.max) + ", \"mean\": " + mean_text(st);
    } else {
      o += ", \"min\": null, \"max\": null, \"mean\": null";
    }
    o += ", \"finite\": " + std::to_string(st.finite) + ", \"infinite\": " + std::to_string(st.infinite) +
         ", \"nan\": " + std::to_string(st.nan) + ", \"qualifiers\": {";
    for (std::size_t q = 0; q < 8; ++q) {
      if (q > 0) o += ", ";
      append_json_string(o, std::string(1, kQualifierCharacters[q]));
      o += ": " + std::to_string(st.qualifiers[q]);
    }
    o += "}}";
  }
  o += s.columns.empty() ? "]" : "\n  ]";
  o += ",\n  \"damage\": ";
  if (s.damage) {
    o += "{\"row\": " + std::to_string(s.damage->row) + ", \"offset\": " + std::to_string(s.damage->offset) +
         ", \"what\": ";
    append_json_string(o, s.damage->what);
    o += "}";
  } else {
    o += "null";
  }
  o += "\n}\n";
  return o;
}

std::string as_text(const Summary& s) {
  const TableHeader& h = *s.header;
  std::string o = s.name + ": " + (s.communications ? "communications file" : "data set") + "\n";
  o += "rows:    " + std::to_string(s.rows) + " found, " + std::to_string(h.row_count) + " announced\n";
  o += "columns: " + std::to_string(h.column_count) + "\n";
  o += "header's unused bytes: ";
  for (std::size_t i = 0; i < h.unused.size(); ++i) {
    if (i > 0) o += ' ';
    o += hex(std::string_view(reinterpret_cast<const char*>(&h.unused[i]), 1));
  }
  o += "\n";
  if (h.bytes_passed_over > 0) o += "bytes beyond the header's fields: " + std::to_string(h.bytes_passed_over) + "\n";
  if (s.rows_with_extra > 0) o += "rows with bytes beyond their fields: " + std::to_string(s.rows_with_extra) + "\n";
  for (std::size_t c = 0; c < s.columns.size(); ++c) {
    const ColumnStats& st = s.columns[c];
    o += "column " + std::to_string(c + 1) + " '" + s.labels[c] + "': ";
    if (st.finite > 0) {
      o += "min " + float_text(st.min) + ", max " + float_text(st.max) + ", mean " + mean_text(st);
    } else {
      o += "no finite value";
    }
    if (st.infinite > 0) o += ", " + std::to_string(st.infinite) + " infinite";
    if (st.nan > 0) o += ", " + std::to_string(st.nan) + " NaN";
    std::string qs;
    for (std::size_t q = 1; q < 8; ++q) {
      if (st.qualifiers[q] == 0) continue;
      qs += (qs.empty() ? "" : " ") + std::string(1, kQualifierCharacters[q]) + "=" + std::to_string(st.qualifiers[q]);
    }
    o += qs.empty() ? "; no qualifiers\n" : "; qualifiers " + qs + "\n";
  }
  if (s.damage) {
    o += "damage: row " + std::to_string(s.damage->row) + " at byte " + std::to_string(s.damage->offset) + ": " +
         s.damage->what + "\n";
  }
  return o;
}

}  // namespace

int run_info(const InfoOptions& options, std::ostream& err) {
  try {
    Summary s;
    s.name = options.data_set == "-" ? "standard input" : options.data_set;
    std::unique_ptr<TableSource> source = open_table(options.data_set, s.name);
    s.communications = source->communications_file();
    s.header = &source->header();
    const int columns = s.header->column_count;
    const ByteDecoder decoder(options.encoding);
    for (int c = 0; c < columns; ++c) {
      const Label& l = s.header->labels[static_cast<std::size_t>(c)];
      s.labels.push_back(decoder.decode(trim_trailing_blanks(std::string_view(l.data(), l.size()))));
    }
    s.columns.resize(static_cast<std::size_t>(columns));
    TableRow row;
    while (source->next(row)) {
      if (cmn::stop_requested()) throw Stopped();
      ++s.rows;
      if (row.bytes_passed_over > 0) ++s.rows_with_extra;
      for (int c = 0; c < columns; ++c) {
        ColumnStats& st = s.columns[static_cast<std::size_t>(c)];
        const float v = row.values[static_cast<std::size_t>(c)];
        if (std::isnan(v)) {
          ++st.nan;
        } else if (std::isinf(v)) {
          ++st.infinite;
        } else {
          ++st.finite;
          st.sum += v;
          if (v < st.min) st.min = v;
          if (v > st.max) st.max = v;
        }
        ++st.qualifiers[static_cast<std::size_t>(code_of(row.qualifiers[static_cast<std::size_t>(c)]))];
      }
    }
    s.damage = source->damage();
    OutputFile out(options.output);
    out.write(options.json ? as_json(s) : as_text(s));
    out.commit();
    return 0;
  } catch (const Stopped&) {
    return cmn::stop_exit_status();
  } catch (const Failure& e) {
    err << "cmndata: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace cmndata
