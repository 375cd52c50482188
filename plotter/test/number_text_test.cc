/*
 * Checks, character by character, the text of finite reals, 16-bit integers and non-finite floats.
 * The finite reals come from the shared example table and go through both the string form and the
 * form that fills a caller's buffer, so the two must agree. A recording subclass of the printed
 * output keeps each item as it arrives and also joins it to the current line, which lets the last
 * test check the finished lines and how they were cut into items.
 */
#include "plotter/number_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "plotter/printed_output.h"
#include "plotter/test/number_text_examples.h"

namespace cmnplot {
namespace {

TEST(NumberText, RealsPrintExactly) {
  for (const auto& example : test::number_text_examples) {
    EXPECT_EQ(number_text(example.value), example.text)
        << "bits 0x" << std::hex << std::bit_cast<std::uint32_t>(example.value);
  }
}

TEST(NumberText, IntegersPrintAllTheirDigits) {
  // -32768 has no positive counterpart in sixteen bits, and 1200 must keep its trailing zeros.
  const struct {
    std::int16_t value;
    const char* text;
  } cases[] = {
      {-32768, "-32768"}, {32767, " 32767"}, {0, " 0"},       {3, " 3"},
      {999, " 999"},      {-1, "-1"},        {1200, " 1200"}, {-10, "-10"},
  };
  for (const auto& c : cases) EXPECT_EQ(number_text(c.value), c.text) << c.value;
}

// An infinity shows its sign; a NaN starts with a blank whichever sign bit it has.
TEST(NumberText, NonFiniteValuesPrintAsWords) {
  const struct {
    float value;
    const char* text;
  } cases[] = {
      {std::numeric_limits<float>::infinity(), " INF"},
      {-std::numeric_limits<float>::infinity(), "-INF"},
      {std::numeric_limits<float>::quiet_NaN(), " NAN"},
      {-std::numeric_limits<float>::quiet_NaN(), " NAN"},
      {test::from_bits(0x7F800001), " NAN"},  // signalling, lowest payload
  };
  for (const auto& c : cases) EXPECT_EQ(number_text(c.value), c.text);
}

TEST(NumberText, BufferFormMatchesAndStaysWithinItsLimit) {
  for (const auto& example : test::number_text_examples) {
    // The '#' fill and four spare bytes expose a stray write: " 0" takes two bytes, and the rest
    // must stay '#'.
    char buffer[number_text_max + 4];
    std::fill(std::begin(buffer), std::end(buffer), '#');
    char* end = write_number_text(buffer, example.value);
    const auto length = static_cast<std::size_t>(end - buffer);
    // Ends the test here, since a length beyond the buffer would make the subtraction below wrap
    // round.
    ASSERT_LE(length, number_text_max);
    EXPECT_EQ(std::string(buffer, length), example.text);
    EXPECT_EQ(std::string(end, sizeof buffer - length), std::string(sizeof buffer - length, '#'))
        << "wrote past the text of " << example.text;
  }
}

// Lines as a file would hold them, and every item as it arrived.
class RecordingOutput : public PrintedOutput {
 public:
  void end_line() override {
    lines.push_back(current);
    current.clear();
  }
  std::vector<std::string> lines;
  std::vector<std::string> items;
  std::string current;

 protected:
  void write_item(std::string_view item) override {
    items.emplace_back(item);
    current += item;
  }
};

TEST(PrintedOutput, FieldsCarryOneBlankAndTextsNone) {
  RecordingOutput out;
  out.print_text("PLOT,");
  out.print_number(0.0f);
  out.end_line();
  out.print_text("SYMBOL,");
  out.print_number(-1.5f);
  out.print_text(",");
  out.print_number(static_cast<std::int16_t>(-32768));
  out.print_number(12345678.0f);
  out.end_line();
  // An empty text still counts as an item and gets no blank.
  out.print_text("");
  out.end_line();

  EXPECT_EQ(out.lines, (std::vector<std::string>{"PLOT, 0 ", "SYMBOL,-1.5 ,-32768  1.234568E+07 ", ""}));
  // A field and its blank are one item, so a line break never separates them.
  EXPECT_EQ(out.items,
            (std::vector<std::string>{"PLOT,", " 0 ", "SYMBOL,", "-1.5 ", ",", "-32768 ", " 1.234568E+07 ", ""}));
}

}  // namespace
}  // namespace cmnplot
