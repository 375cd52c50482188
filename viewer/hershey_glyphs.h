#pragma once
// The two Hershey fonts cmnview draws with, compiled in: the text font
// (futural.jhf of Debian's hershey-fonts-data) and the Greek one (greek.jhf),
// read when cmnview is built (viewer/hershey_glyph_table.cmake), so that
// nothing is read where it runs and every build draws the same glyphs.
//
// Font units: x from the glyph's left edge, y upward from the base line.

#include <cstdint>
#include <span>

namespace cmnview {

struct HersheyVertex {
  std::int16_t x;
  std::int16_t y;
};

struct HersheyGlyph {
  std::uint16_t width;  // the advance: from the left edge to the right one
  std::uint16_t first_stroke;
  std::uint16_t stroke_count;
};

struct HersheyFont {
  unsigned char first_character;  // the character of glyphs[0]; the rest follow in order
  std::span<const HersheyGlyph> glyphs;
  // Stroke i is the vertices from stroke_ends[i - 1] (0 for the first) up to
  // stroke_ends[i].
  std::span<const std::uint16_t> stroke_ends;
  std::span<const HersheyVertex> vertices;
};

extern const HersheyFont kHersheyTextFont;
extern const HersheyFont kHersheyGreekFont;

}  // namespace cmnview
