#pragma once
// Where printed fields and texts go: the plot file or the screen. Every number
// leaves the program as its number text plus one blank, written as one item.

#include <cstdint>
#include <string_view>

namespace cmnplot {

class PrintedOutput {
 public:
  virtual ~PrintedOutput() = default;

  void print_number(float value);
  void print_number(std::int16_t value);
  void print_text(std::string_view text) { write_item(text); }
  virtual void end_line() = 0;

 protected:
  // One item, whole. The screen moves an item that would run past its right
  // edge to the next line first; a file has no width.
  virtual void write_item(std::string_view item) = 0;
};

}  // namespace cmnplot
