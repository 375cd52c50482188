#include "console.h"

#include "integer_field.h"

namespace cmnmake {

Console::Console(std::istream& in, std::ostream& out, bool interactive)
    : in_(in), out_(out), interactive_(interactive) {}

void Console::write(std::string_view text) { out_.write(text.data(), static_cast<std::streamsize>(text.size())); }

void Console::end_line() { write("\r\n"); }

void Console::flush() { out_.flush(); }

std::string Console::read_answer(std::string_view question) {
  flush();
  std::string line;
  if (!std::getline(in_, line) && line.empty()) throw InputEnded(std::string(question));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

void Console::show_row_counter(int row) {
  char text[5] = {'\r'};
  write_integer_field(row, 4, text + 1);
  write(std::string_view(text, sizeof text));
  counter_shown_ = true;
  if (interactive_) flush();
}

}  // namespace cmnmake
