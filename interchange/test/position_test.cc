// The position of a row: characters 5 to 8 of the row text that cmnplot
// reads from the identifier, after its reader has passed over NUL bytes and
// ended the line at a CR or the end mark.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "interchange/position.h"

namespace {

dataset::Identifier identifier_of(const std::string& bytes) {
  dataset::Identifier id;
  id.fill(' ');
  std::copy_n(bytes.begin(), std::min(bytes.size(), id.size()), id.begin());
  return id;
}

TEST(PlotPosition, AsCmnplotReadsTheRowText) {
  struct Case {
    const char* what;
    std::string identifier;
    std::optional<float> position;
  };
  using namespace std::string_literals;
  const Case cases[] = {
      {"digits in characters 5 to 8", "ABCD1234EFGHIJKL", 1234.0f},
      {"only the first half counts", "ABCD12  99999999", 12.0f},
      {"a NUL is passed over, the half's end moves left", "AB\0CD1234EFGHIJK"s, 123.0f},
      {"NULs pull the blank between the halves and the second half in",
       "\0\0\0\0\0\0\0\0"
       "56789XYZ"s,
       89.0f},
      {"a CR ends the line", "ABCD12\r456789012"s, 12.0f},
      {"the end mark ends the line",
       "ABC\x1A"
       "12345678"s,
       0.0f},
      {"a line ended before character 5", "\rBCD1234"s, 0.0f},
      {"a blank row text", "", 0.0f},
      {"hexadecimal", "ABCD&HFF", 255.0f},
      {"too large for a float: cmnplot stops", "ABCD9E99", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cmndata::plot_position(identifier_of(c.identifier)), c.position) << c.what;
  }
}

}  // namespace
