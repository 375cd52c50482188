/*
 * Keeps a grid of characters, a cursor and a running transcript. put and next_line touch only the
 * grid and cursor; their callers add to the transcript, so a wrap inside put leaves no line break
 * there.
 */
#include "testkit/memory_screen.h"

#include <algorithm>

namespace testkit {

using cmnplot::kScreenRows;

// At least one column, since the clamp in move_to needs an upper bound not below 1.
MemoryScreen::MemoryScreen(int width) : width_(std::max(width, 1)) { clear(); }

void MemoryScreen::clear() {
  for (auto& line : cells_) line.assign(static_cast<std::size_t>(width_), ' ');
  row_ = 1;
  column_ = 1;
}

void MemoryScreen::move_to(int row, int column) {
  row_ = std::clamp(row, 1, kScreenRows);
  column_ = std::clamp(column, 1, width_);
}

void MemoryScreen::next_line() {
  column_ = 1;
  if (row_ < kScreenRows) {
    ++row_;
    return;
  }
  // The top row moves to the bottom and is blanked; element 0 stays out, as rows count from 1.
  std::rotate(cells_.begin() + 1, cells_.begin() + 2, cells_.end());
  cells_[kScreenRows].assign(static_cast<std::size_t>(width_), ' ');
}

void MemoryScreen::put(char c) {
  // Wrapping waits for the next character, so a full bottom row doesn't scroll yet.
  if (column_ > width_) next_line();
  cells_[static_cast<std::size_t>(row_)][static_cast<std::size_t>(column_ - 1)] = c;
  ++column_;
}

void MemoryScreen::write_item(std::string_view item) {
  if (cmnplot::item_runs_past_edge(column_, item.size(), width_)) end_line();
  for (char c : item) put(c);
  transcript_.append(item);
}

void MemoryScreen::end_line() {
  next_line();
  transcript_ += '\n';
}

void MemoryScreen::show_answer(std::string_view typed) {
  for (char c : typed) put(c);
  transcript_.append(typed);
  end_line();
}

void MemoryScreen::start_line() {
  if (column_ != 1) end_line();
}

std::string MemoryScreen::row(int r) const {
  const std::string& line = cells_.at(static_cast<std::size_t>(r));
  // For a blank row the search gives npos, and npos + 1 is 0: an empty string.
  return line.substr(0, line.find_last_not_of(' ') + 1);
}

}  // namespace testkit
