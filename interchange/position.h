#pragma once
// A row's position, the number cmnplot places the row by: characters 5 to 8
// of the row text it takes from the communications file, which is the first
// half of the identifier as cmnplot reads it (its reader passes over NUL
// bytes, and a CR or the end mark 1A ends the line it reads).

#include <optional>
#include <string>

#include "interchange/table.h"

namespace cmndata {

// Nothing where cmnplot stops on the row ("Overflow").
std::optional<float> plot_position(const dataset::Identifier& identifier);

// cmnplot draws the rows in the order they come: rising or falling, the
// curves run down the strips; a turn sends them back up over what was drawn.
class PositionOrder {
 public:
  // Takes the next row's position. True at the first turn only: what
  // warning() then tells.
  bool turns_back_at(float position);
  // "(P after Q): ..." of the turn, with the cure.
  std::string warning() const;

 private:
  std::optional<float> before_;
  float turned_from_ = 0, turned_to_ = 0;
  int direction_ = 0;
  bool turned_ = false;
};

}  // namespace cmndata
