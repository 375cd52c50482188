#pragma once
// cmnplot's screen held in memory: what a user would see, row by row, with
// the item width rule and scrolling at the bottom.

#include <array>
#include <string>
#include <string_view>

#include "plotter/screen.h"

namespace testkit {

class MemoryScreen : public cmnplot::Screen {
 public:
  explicit MemoryScreen(int width = cmnplot::kDefaultScreenWidth);

  void clear() override;
  void move_to(int row, int column) override;
  void end_line() override;
  void show_answer(std::string_view typed) override;
  void start_line() override;

  // The characters of a row (1 to 25), trailing blanks removed.
  std::string row(int r) const;
  int cursor_row() const { return row_; }
  int cursor_column() const { return column_; }
  int width() const { return width_; }
  // Everything written since the start, line by line ("\n" for a line end),
  // including what scrolled off the top; clear and move_to leave no trace.
  const std::string& transcript() const { return transcript_; }

 protected:
  void write_item(std::string_view item) override;

 private:
  void put(char c);
  void next_line();

  int width_;
  int row_ = 1;
  int column_ = 1;  // width + 1 after the last column was written
  std::array<std::string, cmnplot::kScreenRows + 1> cells_;
  std::string transcript_;
};

}  // namespace testkit
