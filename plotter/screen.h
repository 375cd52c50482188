#pragma once
// The text screen of cmnplot: 25 rows, rows and columns counted from 1.

#include "printed_output.h"

namespace cmnplot {

class Screen : public PrintedOutput {
 public:
  // Clears the screen and puts the cursor at row 1, column 1.
  virtual void clear() = 0;
  virtual void move_to(int row, int column) = 0;
};

}  // namespace cmnplot
