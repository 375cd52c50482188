#pragma once
// Communications files for tests, written in the converter's layout with the
// columns and widths of communications/communications_format.h: a header
// line, the label lines four labels at a time, and per row a row line and
// its value lines, every line ended by CR LF. The value fields are given as
// text, so that a test can write what cmnmake never would.

#include <string>
#include <vector>

namespace testkit {

struct CommunicationsRow {
  std::string identifier;           // 16 characters; characters 5 to 8 carry the position
  std::vector<std::string> values;  // value fields as written, right-justified to 8
  std::string qualifiers = "";      // one per value; blank when shorter
};

std::string communications_file(const std::vector<std::string>& labels, const std::vector<CommunicationsRow>& rows);

// The identifier of a row whose position number is `position` (0 to 9999).
std::string identifier_at(const std::string& prefix4, int position);

}  // namespace testkit
