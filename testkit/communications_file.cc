/*
 * Builds the text of a communications file in memory, with every width taken from the shared
 * layout constants. The count line comes first, then the labels, then for each row its row line
 * and values; labels and values share the same line grouping. The column count comes from the
 * labels alone, while a row writes as many values as it holds, so a test can make the two
 * disagree.
 */
#include "testkit/communications_file.h"

#include <cstdio>

#include "communications/communications_format.h"

namespace testkit {
namespace {

namespace layout = communications;

// A number too long for its field becomes asterisks, so the columns after it stay in place: 12345
// in width 4 gives "****".
std::string integer_field(long value, int width) {
  char text[32];
  std::snprintf(text, sizeof text, "%*ld", width, value);
  std::string field = text;
  return static_cast<int>(field.size()) > width ? std::string(static_cast<std::size_t>(width), '*') : field;
}

// Text that is too long loses its right end.
std::string right_justified(const std::string& text, std::size_t width) {
  return text.size() >= width ? text.substr(0, width) : std::string(width - text.size(), ' ') + text;
}

// Items a blank before each, four to a line, one more blank after a partial
// last line; a line of one blank when there are none.
std::string grouped(const std::vector<std::string>& items) {
  std::string out;
  std::string line;
  int on_line = 0;
  for (const auto& item : items) {
    // A full line is written out only when another item arrives, so an exact multiple of the line
    // length leaves no empty line behind it.
    if (on_line == layout::kItemsPerLine) {
      out += line + layout::kLineEnd;
      line.clear();
      on_line = 0;
    }
    line += " " + item;
    ++on_line;
  }
  if (on_line < layout::kItemsPerLine) line += " ";
  return out + line + layout::kLineEnd;
}

std::string row_line(long number, const std::string& identifier) {
  std::string id = identifier;
  // Cutting or padding to both halves keeps the second substr in range.
  id.resize(2 * layout::kIdentifierHalfWidth, ' ');
  return integer_field(number, layout::kRowNumberWidth) + " " + id.substr(0, layout::kIdentifierHalfWidth) + " " +
         id.substr(layout::kIdentifierHalfWidth) + integer_field(number * 10, layout::kRowIntegerWidth) + " " +
         integer_field(-number, layout::kRowIntegerWidth) + layout::kLineEnd;
}

}  // namespace

std::string communications_file(const std::vector<std::string>& labels, const std::vector<CommunicationsRow>& rows) {
  std::string out = integer_field(static_cast<long>(rows.size()), layout::kRowCountWidth) + " " +
                    integer_field(static_cast<long>(labels.size()), layout::kColumnCountWidth) + layout::kLineEnd;
  std::vector<std::string> label_items;
  for (auto label : labels) {
    label.resize(layout::kLabelWidth, ' ');
    label_items.push_back(label);
  }
  out += grouped(label_items);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    out += row_line(static_cast<long>(r + 1), rows[r].identifier);
    std::vector<std::string> value_items;
    for (std::size_t c = 0; c < rows[r].values.size(); ++c) {
      const char qualifier = c < rows[r].qualifiers.size() ? rows[r].qualifiers[c] : ' ';
      value_items.push_back(right_justified(rows[r].values[c], layout::kValueFieldWidth) + qualifier);
    }
    out += grouped(value_items);
  }
  return out;
}

// The prefix is held to four characters so that the digits start at the fifth: "BH" and 70 give
// "BH  0070SECTION1".
std::string identifier_at(const std::string& prefix4, int position) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%04d", position);
  std::string id = prefix4;
  id.resize(4, ' ');
  return id + digits + "SECTION1";
}

}  // namespace testkit
