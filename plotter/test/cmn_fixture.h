#pragma once
// Communications files for tests, written in the converter's layout: a header
// line, the label lines four labels at a time, and per row a row line and its
// value lines, every line ended by CR LF.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace cmnplot::fixture {

struct Row {
  std::string identifier;           // 16 characters; characters 5 to 8 carry the position
  std::vector<std::string> values;  // value fields as written, right-justified to 8
  std::string qualifiers;           // one per value; blank when shorter
};

inline std::string integer_field(long value, int width) {
  char text[32];
  std::snprintf(text, sizeof text, "%*ld", width, value);
  std::string field = text;
  return static_cast<int>(field.size()) > width ? std::string(static_cast<std::size_t>(width), '*') : field;
}

inline std::string right8(const std::string& text) {
  return text.size() >= 8 ? text.substr(0, 8) : std::string(8 - text.size(), ' ') + text;
}

// Groups items four to a line, a blank before each, one more blank after a
// partial last line; a line of one blank when there are none.
inline std::string grouped(const std::vector<std::string>& items) {
  std::string out;
  std::string line;
  int on_line = 0;
  for (const auto& item : items) {
    if (on_line == 4) {
      out += line + "\r\n";
      line.clear();
      on_line = 0;
    }
    line += " " + item;
    ++on_line;
  }
  if (on_line < 4) line += " ";
  return out + line + "\r\n";
}

inline std::string header_line(long rows, long columns) {
  return integer_field(rows, 5) + " " + integer_field(columns, 3) + "\r\n";
}

inline std::string row_line(long number, const std::string& identifier) {
  std::string id = identifier;
  id.resize(16, ' ');
  return integer_field(number, 5) + " " + id.substr(0, 8) + " " + id.substr(8, 8) + integer_field(number * 10, 8) +
         " " + integer_field(-number, 8) + "\r\n";
}

inline std::string communications_file(const std::vector<std::string>& labels, const std::vector<Row>& rows) {
  std::string out = header_line(static_cast<long>(rows.size()), static_cast<long>(labels.size()));
  std::vector<std::string> label_items;
  for (auto label : labels) {
    label.resize(8, ' ');
    label_items.push_back(label);
  }
  out += grouped(label_items);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    out += row_line(static_cast<long>(r + 1), rows[r].identifier);
    std::vector<std::string> value_items;
    for (std::size_t c = 0; c < rows[r].values.size(); ++c) {
      const char qualifier = c < rows[r].qualifiers.size() ? rows[r].qualifiers[c] : ' ';
      value_items.push_back(right8(rows[r].values[c]) + qualifier);
    }
    out += grouped(value_items);
  }
  return out;
}

// The identifier of a row whose position number is `position` (0 to 9999).
inline std::string identifier(const std::string& prefix4, int position) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%04d", position);
  std::string id = prefix4;
  id.resize(4, ' ');
  return id + digits + "SECTION1";
}

}  // namespace cmnplot::fixture
