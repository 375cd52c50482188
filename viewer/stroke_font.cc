/*
 * Turns text into pen strokes from glyphs kept in font units. The constructor fills one table
 * indexed by byte, the ASCII part copied from the compiled-in font and the rest made for the code
 * page, then measures the cap height and reach from it. The const methods only read that state, so
 * scaling waits until a text is laid out.
 */
#include "viewer/stroke_font.h"

#include <algorithm>
#include <cmath>

#include "viewer/hershey_glyphs.h"

namespace cmnview {

namespace {

// Characters the font has no glyph for keep a glyph of no width and no strokes.
AsciiGlyphs ascii_glyphs(const HersheyFont& font) {
  AsciiGlyphs glyphs;
  for (std::size_t i = 0; i < font.glyphs.size() && font.first_character + i < kAsciiGlyphCount; ++i) {
    const HersheyGlyph& g = font.glyphs[i];
    Glyph& glyph = glyphs[font.first_character + i];
    glyph.width = g.width;
    for (std::size_t s = g.first_stroke; s < g.first_stroke + g.stroke_count; ++s) {
      // Each end is one past a stroke's last vertex, counted over the whole font: ends 4 and 9
      // give the second stroke vertices 4 to 8.
      const std::size_t begin = s == 0 ? 0 : font.stroke_ends[s - 1];
      Stroke stroke;
      for (std::size_t v = begin; v < font.stroke_ends[s]; ++v) {
        stroke.push_back({static_cast<double>(font.vertices[v].x), static_cast<double>(font.vertices[v].y)});
      }
      glyph.strokes.push_back(std::move(stroke));
    }
  }
  return glyphs;
}

}  // namespace

StrokeFont::StrokeFont(cmn::CodePage page) {
  const AsciiGlyphs latin = ascii_glyphs(kHersheyTextFont);
  const AsciiGlyphs greek = ascii_glyphs(kHersheyGreekFont);
  std::copy(latin.begin(), latin.end(), glyphs_.begin());
  for (std::size_t byte = kAsciiGlyphCount; byte < kGlyphCount; ++byte) {
    MadeGlyph made = make_glyph(cmn::code_point(page, static_cast<unsigned char>(byte)), latin, &greek);
    glyphs_[byte] = std::move(made.glyph);
    making_[byte - kAsciiGlyphCount] = made.making;
  }

  // The table is made with a capital H (hershey_glyph_table.cmake).
  double cap_top = 0;
  for (const Stroke& stroke : glyphs_['H'].strokes) {
    for (Point p : stroke) cap_top = std::max(cap_top, p.y);
  }
  cap_height_ = cap_top;
  for (const Glyph& g : glyphs_) {
    const double left = (cap_height_ - g.width) * 0.5;
    for (const Stroke& stroke : g.strokes) {
      // The larger of the two axis offsets counts, not the diagonal distance. With cap height 20
      // and width 10, left is 5, so x = 10 reaches 15, or 0.75 heights.
      for (Point p : stroke) reach_ = std::max({reach_, std::fabs(left + p.x), std::fabs(p.y)});
    }
  }
  reach_ /= cap_height_;
}

std::vector<Stroke> StrokeFont::layout(std::string_view text, double height) const {
  std::vector<Stroke> out;
  const double scale = height / cap_height_;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Without the cast, bytes from 0x80 up would be negative indexes where char is signed.
    const Glyph& g = glyphs_[static_cast<unsigned char>(text[i])];
    // The glyph's advance is centred in its cell of one cap height.
    const double left = static_cast<double>(i) * cap_height_ + (cap_height_ - g.width) * 0.5;
    for (const Stroke& s : g.strokes) {
      Stroke placed;
      placed.reserve(s.size());
      for (Point p : s) placed.push_back({(left + p.x) * scale, p.y * scale});
      out.push_back(std::move(placed));
    }
  }
  return out;
}

GlyphMaking StrokeFont::making(unsigned char byte) const {
  // ASCII bytes have no entry in making_, so the subtraction must not be reached for them.
  return byte < kAsciiGlyphCount ? GlyphMaking::font : making_[byte - kAsciiGlyphCount];
}

}  // namespace cmnview
