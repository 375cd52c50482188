#include "dialogue.h"

#include "stop.h"
#include "text_reader.h"

namespace cmnplot {

namespace {

constexpr std::string_view kRedo = "?Redo from start";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::size_t skip_blanks(std::string_view line, std::size_t i) {
  while (i < line.size() && line[i] == ' ') ++i;
  return i;
}

// Scans one number from `i`, blanks inside it ignored; returns its characters
// without the blanks and leaves `i` at the first character that cannot
// continue it.
std::string scan_number(std::string_view line, std::size_t& i) {
  std::string text;
  auto next = [&] {
    i = skip_blanks(line, i);
    return i < line.size() ? line[i] : '\0';
  };
  auto take = [&] { text.push_back(line[i++]); };
  char c = next();
  if (c == '+' || c == '-') {
    take();
    c = next();
  }
  bool point = false;
  while (is_digit(c) || (c == '.' && !point)) {
    point = point || c == '.';
    take();
    c = next();
  }
  if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
    take();
    c = next();
    if (c == '+' || c == '-') {
      take();
      c = next();
    }
    while (is_digit(c)) {
      take();
      c = next();
    }
  }
  return text;
}

std::string question_name(std::string_view question) {
  std::string name(question);
  while (!name.empty() && (name.back() == ' ' || name.back() == ':')) name.pop_back();
  return name;
}

// One typed line for `question`; the question is asked by the caller.
std::string read_answer(Screen& screen, LineInput& input, std::string_view question, bool& too_long) {
  InputLine line = input.read_line();
  if (line.kind == InputLine::Kind::break_request) throw BreakRequest{};
  if (line.kind == InputLine::Kind::end) throw Stop("Input past end", "in dialogue, answer to " + question_name(question));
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

std::optional<std::string> text_answer(std::string_view line) {
  std::size_t i = skip_blanks(line, 0);
  if (i < line.size() && line[i] == '"') {
    const auto close = line.find('"', i + 1);
    if (close == std::string_view::npos) return std::string(line.substr(i + 1));
    if (skip_blanks(line, close + 1) != line.size()) return std::nullopt;
    return std::string(line.substr(i + 1, close - i - 1));
  }
  std::string_view answer = line.substr(i);
  if (answer.find(',') != std::string_view::npos) return std::nullopt;
  const auto last = answer.find_last_not_of(' ');
  return std::string(answer.substr(0, last == std::string_view::npos ? 0 : last + 1));
}

PageSizeFit page_size_answer(std::string_view line, float& x, float& y) {
  std::size_t i = 0;
  const std::string first = scan_number(line, i);
  if (!number_at_start(first, x)) return PageSizeFit::overflow;
  i = skip_blanks(line, i);
  if (i == line.size() || line[i] != ',') return PageSizeFit::no_fit;
  ++i;
  const std::string second = scan_number(line, i);
  if (!number_at_start(second, y)) return PageSizeFit::overflow;
  if (skip_blanks(line, i) != line.size()) return PageSizeFit::no_fit;
  return PageSizeFit::fits;
}

std::string ask_text(Screen& screen, LineInput& input, std::string_view question) {
  for (;;) {
    ask(screen, question);
    bool too_long = false;
    const std::string line = read_answer(screen, input, question, too_long);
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
      if (fit == PageSizeFit::overflow) {
        screen.print_text("Overflow");
        screen.end_line();
      }
    }
    redo(screen);
  }
}

}  // namespace cmnplot
