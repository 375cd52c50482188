// Page geometry and the position-number reader. Expected values are worked
// out by hand in single precision (each operation rounded to float).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "plotter/layout.h"
#include "plotter/stop.h"

namespace cmnplot {
namespace {

struct PositionCase {
  const char* text;
  float expected;
};

TEST(PositionNumber, ReadsEveryFormOfTheNumberRule) {
  const PositionCase cases[] = {
      {"0010", 10.0f},
      {"-012", -12.0f},
      {"+5", 5.0f},
      {"1 0 ", 10.0f},    // blanks inside the number are skipped
      {"1\t2\n", 12.0f},  // so are tabs and line feeds
      {"12.5", 12.5f},
      {".25", 0.25f},
      {"5.", 5.0f},
      {"1.2.", 1.2f},  // a second point ends the number
      {"1E2", 100.0f},
      {"1d2", 100.0f},
      {"2e-1", 0.2f},
      {"3E", 3.0f},  // an exponent letter without digits adds nothing
      {"12%", 12.0f},
      {"7#1", 7.0f},
      {"3!5", 3.0f},
      {"4X5", 4.0f},
      {"ABCD", 0.0f},
      {"-", 0.0f},
      {".", 0.0f},
      {"-0", 0.0f},
      {"1D-9", 1e-9f},
      {"&H1F", 31.0f},
      {"&hff", 255.0f},
      {"& H1", 1.0f},
      {"&O17", 15.0f},
      {"&777", 511.0f},
      {"&8", 0.0f},  // & and a digit is octal: 8 is no octal digit
      {"&X1", 0.0f},
      {"&HFFFF", -1.0f},  // 16 bits, the top bit is the sign
      {"&H8000", -32768.0f},
      {"&O177777", -1.0f},
      {"&H7FFF", 32767.0f},
      {"1 2 3 4 5 6 7 8 9", 123456789.0f},
      {"1E-50", 0.0f},                    // below the single range
      {"1E-18446744073709551615", 0.0f},  // exponents past 64 bits do not wrap
      {"3.4028235E38", 3.4028235e38f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(read_position_text(c.text), c.expected);
  }
}

TEST(PositionNumber, RoundsTheDoubleValueToSingle) {
  // 16777217 lies halfway between two singles; read straight from the text it
  // goes to the even one, 16777216. Its neighbour 16777217.000000001 lies just
  // above halfway in the decimal but rounds to 16777217.0 in double first,
  // and so also to 16777216: the double step decides.
  EXPECT_EQ(read_position_text("16777217"), 16777216.0f);
  EXPECT_EQ(read_position_text("16777217.000000001"), 16777216.0f);
  EXPECT_EQ(read_position_text("16777219"), 16777220.0f);
}

TEST(PositionNumber, StopsWithOverflowBeyondTheSingleRange) {
  for (const char* text : {"9E99", "-1E39", "&H10000", "3.4028236E38", "1E18446744073709551617"}) {
    SCOPED_TRACE(text);
    try {
      read_position_text(text);
      ADD_FAILURE() << "no stop";
    } catch (const Stop& stop) {
      EXPECT_EQ(stop.message(), "Overflow");
      EXPECT_NE(stop.place().find(text), std::string::npos) << stop.place();
    }
  }
}

TEST(PositionNumber, TakesCharactersFiveToEightOfTheRowText) {
  const PositionCase cases[] = {
      {"CORE0010", 10.0f}, {"ABCD12.5", 12.5f}, {"CORE00105", 10.0f}, {"CORE5", 5.0f},
      {"CORE", 0.0f},      {"", 0.0f},          {"12340000", 0.0f},   {"0000  -3", -3.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(position_number(c.text), c.expected);
  }
}

std::unique_ptr<LoadedData> rows_at(std::initializer_list<const char*> texts, int columns) {
  auto data = std::make_unique<LoadedData>();
  int r = 0;
  for (const char* t : texts) data->row_text[static_cast<std::size_t>(++r)] = t;
  data->row_count = static_cast<std::int16_t>(r);
  data->column_count = static_cast<std::int16_t>(columns);
  return data;
}

TEST(Layout, PageFrameScalesAndPlacesOfTheWorkedExample) {
  auto data = rows_at({"R   0000", "R   0010", "R   0020", "R   0030", "R   0040", "R   0050", "R   0060", "R   0070",
                       "R   0080", "R   0090", "R   0100"},
                      2);
  data->column_min[1] = 0.0f;
  data->column_max[1] = 10.0f;
  data->column_min[2] = -2.5f;
  data->column_max[2] = 3.0f;
  const Layout layout = compute_layout(8.0f, 10.0f, *data);

  EXPECT_EQ(layout.page_width, 11.0f);
  EXPECT_EQ(layout.page_height, 13.0f);
  EXPECT_EQ(layout.first_position, 0.0f);
  EXPECT_EQ(layout.last_position, 100.0f);
  EXPECT_EQ(layout.eleventh_position, 100.0f);
  EXPECT_EQ(layout.vertical_scale, 0.1f);  // 10 / 100, correctly rounded
  EXPECT_EQ(layout.strip_width, 4.0f);

  // row_y: top and bottom edge of the frame, and outside it unclipped.
  EXPECT_EQ(layout.row_y(0.0f), 12.0f);
  EXPECT_EQ(layout.row_y(50.0f), 7.0f);
  EXPECT_EQ(layout.row_y(100.0f), 2.0f);
  EXPECT_EQ(layout.row_y(150.0f), -3.0f);

  // value_x: minimum on the strip's left edge, maximum at nine tenths.
  EXPECT_EQ(layout.value_x(*data, 1, 0.0f), 1.0f);
  EXPECT_EQ(layout.value_x(*data, 1, 10.0f), 4.6f);  // 0.9f * 4 = 3.5999999, + 1
  EXPECT_EQ(layout.value_x(*data, 2, -2.5f), 5.0f);
  EXPECT_EQ(layout.value_x(*data, 2, 3.0f), 8.6f);
  EXPECT_EQ(layout.value_x(*data, 2, 0.25f), 6.8f);  // (1 + 0.5 * 0.9) * 4 + 1

  // strip_text_x: 0.05f + 2 rounds to 2.0499999523, + 1.
  EXPECT_EQ(layout.strip_text_x(1, 0.1f), 3.0499999523162842f);
  EXPECT_EQ(layout.strip_text_x(2, 0.1f), 7.0499999523162842f);
}

TEST(Layout, EdgeCasesOfThePositions) {
  struct Case {
    const char* name;
    std::unique_ptr<LoadedData> data;
    float vertical_scale, eleventh, top_y, bottom_y;
  };
  Case cases[] = {
      // Decreasing positions: negative scale, row 1 still on the top edge.
      {"decreasing", rows_at({"R   0100", "R   0050", "R   0000"}, 1), -0.1f, 0.0f, 12.0f, 2.0f},
      // Fewer than 11 rows: the eleventh position is 0.
      {"few rows", rows_at({"R   0020", "R   0070"}, 3), 0.2f, 0.0f, 12.0f, 2.0f},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Layout layout = compute_layout(8.0f, 10.0f, *c.data);
    EXPECT_EQ(layout.vertical_scale, c.vertical_scale);
    EXPECT_EQ(layout.eleventh_position, c.eleventh);
    EXPECT_EQ(layout.row_y(layout.first_position), c.top_y);
    EXPECT_EQ(layout.row_y(layout.last_position), c.bottom_y);
  }
}

TEST(Layout, AColumnOfOneValueStaysOnTheStripsLeftEdge) {
  auto data = rows_at({"R   0000", "R   0001"}, 3);
  data->column_min[3] = 7.0f;
  data->column_max[3] = 7.0f;
  const Layout layout = compute_layout(9.0f, 4.0f, *data);
  EXPECT_EQ(layout.strip_width, 3.0f);
  EXPECT_EQ(layout.value_x(*data, 3, 7.0f), 7.0f);
}

TEST(Layout, StopsWithDivisionByZero) {
  struct Case {
    const char* name;
    std::unique_ptr<LoadedData> data;
  };
  Case cases[] = {
      {"single row", rows_at({"R   0010"}, 2)},
      {"equal first and last", rows_at({"R   0010", "R   0020", "R  010"}, 2)},
      {"no numbers", rows_at({"ABCDEFGH", "IJKLMNOP"}, 2)},
      {"no rows", rows_at({}, 2)},
      {"no columns", rows_at({"R   0000", "R   0010"}, 0)},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      compute_layout(8.0f, 10.0f, *c.data);
      ADD_FAILURE() << "no stop";
    } catch (const Stop& stop) {
      EXPECT_EQ(stop.message(), "Division by zero");
    }
  }
}

TEST(Layout, AnOverflowingPositionNamesItsRow) {
  auto data = rows_at({"R   0000", "R   0010", "R   9E99"}, 1);
  try {
    compute_layout(8.0f, 10.0f, *data);
    ADD_FAILURE() << "no stop";
  } catch (const Stop& stop) {
    EXPECT_EQ(stop.message(), "Overflow");
    EXPECT_EQ(stop.place(), "in row 3, in position number \"9E99\"");
  }
}

}  // namespace
}  // namespace cmnplot
