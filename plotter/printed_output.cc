#include "plotter/printed_output.h"

#include "plotter/number_text.h"

namespace cmnplot {

// The field and its blank go out as one item, so that the screen's width rule
// never leaves the blank alone at the start of a line.

void PrintedOutput::print_number(float value) {
  char field[number_text_max + 1];
  char* end = write_number_text(field, value);
  *end++ = ' ';
  write_item(std::string_view(field, static_cast<std::size_t>(end - field)));
}

void PrintedOutput::print_number(std::int16_t value) {
  char field[number_text_max + 1];
  char* end = write_number_text(field, value);
  *end++ = ' ';
  write_item(std::string_view(field, static_cast<std::size_t>(end - field)));
}

}  // namespace cmnplot
