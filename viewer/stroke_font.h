#pragma once
// Plotter text: every character a few pen strokes of a Hershey font, laid out
// at a fixed pitch of one character height per character. The plot builder
// places its texts assuming characters as wide as they are high (range texts
// fitted to a strip, tick labels ending on the frame), so a proportional
// layout would shift every label.
//
// Bytes 80 to FF are the characters of a code page (see code_page_glyphs.h).
// The glyphs are those compiled in (hershey_glyphs.h), so a font is made
// without reading any file.

#include <array>
#include <string_view>
#include <vector>

#include "common/code_page.h"
#include "viewer/code_page_glyphs.h"
#include "viewer/plot_file.h"

namespace cmnview {

class StrokeFont {
 public:
  explicit StrokeFont(cmn::CodePage page = cmn::kDefaultCodePage);

  // The strokes of `text` with its start at (0, 0) on the base line, written
  // along +x, a capital `height` high and each character `height` wide.
  // ASCII characters the font lacks (control bytes) leave a blank cell.
  std::vector<Stroke> layout(std::string_view text, double height) const;

  // How far, in character heights, any stroke of a character reaches from
  // the start of its cell.
  double reach() const { return reach_; }

  const Glyph& glyph(unsigned char byte) const { return glyphs_[byte]; }
  GlyphMaking making(unsigned char byte) const;

 private:
  static constexpr std::size_t kGlyphCount = 256;
  std::array<Glyph, kGlyphCount> glyphs_;
  std::array<GlyphMaking, kGlyphCount - kAsciiGlyphCount> making_{};
  double cap_height_ = 1;  // font units from the base line to the top of a capital
  double reach_ = 0;
};

}  // namespace cmnview
