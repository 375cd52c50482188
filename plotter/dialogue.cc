/*
 * Asks the console questions and turns each typed line into a file name or a page size. ask_text
 * and ask_page_size share one loop: print the question, fetch a line through read_answer, hand it
 * to text_answer or page_size_answer, and on a misfit print the redo message and ask again. The
 * two parsers touch neither screen nor input, so they work on any line by themselves. The loops
 * end with a fitting answer or with an exception from read_answer.
 */
#include "plotter/dialogue.h"

#include <optional>

#include "common/number_scan.h"
#include "plotter/stop.h"

namespace cmnplot {

namespace {

constexpr std::string_view kRedo = "?Redo from start";

std::size_t skip_blanks(std::string_view line, std::size_t i) {
  while (i < line.size() && line[i] == ' ') ++i;
  return i;
}

// One number of the page-size answer from `i`, blanks inside it ignored; an
// empty number reads as 0. Leaves `i` at the first character, blanks passed
// over, that cannot continue it; false when the number is too large.
bool read_number(std::string_view line, std::size_t& i, float& value) {
  static constexpr cmn::NumberSyntax kTypedSyntax{" ", "EeDd"};
  const cmn::ScannedNumber number = cmn::scan_number(line.substr(i), kTypedSyntax);
  // number.end counts from the start of the substring, hence the addition. It happens before the
  // overflow check, so `i` moves on even when false is returned, while `value` then keeps its old
  // content.
  i += number.end;
  const std::optional<float> nearest = cmn::nearest_float(number);
  if (!nearest) return false;
  value = *nearest == 0.0f ? 0.0f : *nearest;  // zero has no sign here
  return true;
}

// Drops the prompt's tail for use in a message: "INSERT PLOT FILE NAME: " becomes "INSERT PLOT
// FILE NAME".
std::string question_name(std::string_view question) {
  std::string name(question);
  while (!name.empty() && (name.back() == ' ' || name.back() == ':')) name.pop_back();
  return name;
}

// One typed line for `question`; the question is asked by the caller.
std::string read_answer(Screen& screen, LineInput& input, std::string_view question, bool& too_long) {
  InputLine line = input.read_line();
  if (line.kind == InputLine::Kind::break_request) throw BreakRequest{};
  if (line.kind == InputLine::Kind::end)
    throw Stop("Input past end", "in dialogue, answer to " + question_name(question));
  // Reached only for a real line; a break or the end of input has already thrown, so nothing is
  // shown as an answer for those.
  screen.show_answer(line.text);
  too_long = line.too_long;
  return std::move(line.text);
}

void ask(Screen& screen, std::string_view question) { screen.print_text(std::string(question) + "? "); }

void redo(Screen& screen) {
  screen.print_text(kRedo);
  screen.end_line();
}

}  // namespace

// A blank line yields an empty string, not a missing value, which is how the strat file question
// is answered with none. Quotes let a comma through: "A,B" in quotes gives A,B, while the same
// text bare gives no value.
std::optional<std::string> text_answer(std::string_view line) {
  std::size_t i = skip_blanks(line, 0);
  if (i < line.size() && line[i] == '"') {
    const auto close = line.find('"', i + 1);
    // Without a closing quote the rest of the line is the name, trailing blanks included.
    if (close == std::string_view::npos) return std::string(line.substr(i + 1));
    if (skip_blanks(line, close + 1) != line.size()) return std::nullopt;
    return std::string(line.substr(i + 1, close - i - 1));
  }
  std::string_view answer = line.substr(i);
  if (answer.find(',') != std::string_view::npos) return std::nullopt;
  const auto last = answer.find_last_not_of(' ');
  return std::string(answer.substr(0, last == std::string_view::npos ? 0 : last + 1));
}

// For "11,8.5" the first number stops at index 2, the comma is stepped over, and the second ends
// at 6, the line's length, so it fits. A lone "," fits too, as 0 and 0; the sign of the sizes is
// left to the caller. `x` may already be overwritten when the result is not `fits`.
PageSizeFit page_size_answer(std::string_view line, float& x, float& y) {
  std::size_t i = 0;
  if (!read_number(line, i, x)) return PageSizeFit::overflow;
  if (i == line.size() || line[i] != ',') return PageSizeFit::no_fit;
  ++i;
  if (!read_number(line, i, y)) return PageSizeFit::overflow;
  if (i != line.size()) return PageSizeFit::no_fit;
  return PageSizeFit::fits;
}

std::string ask_text(Screen& screen, LineInput& input, std::string_view question) {
  for (;;) {
    ask(screen, question);
    bool too_long = false;
    const std::string line = read_answer(screen, input, question, too_long);
    // A line marked too long is never parsed, even if the part that was kept would fit.
    if (!too_long) {
      if (auto answer = text_answer(line)) return *answer;
    }
    redo(screen);
  }
}

void ask_page_size(Screen& screen, LineInput& input, float& x, float& y) {
  for (;;) {
    ask(screen, kPageSizeQuestion);
    bool too_long = false;
    const std::string line = read_answer(screen, input, kPageSizeQuestion, too_long);
    if (!too_long) {
      const PageSizeFit fit = page_size_answer(line, x, y);
      if (fit == PageSizeFit::fits) return;
      // An overflow prints its own line and then falls through to the redo message, so the user
      // sees both.
      if (fit == PageSizeFit::overflow) {
        screen.print_text("Overflow");
        screen.end_line();
      }
    }
    redo(screen);
  }
}

}  // namespace cmnplot
