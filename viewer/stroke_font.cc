#include "viewer/stroke_font.h"

// The library's header declares C functions without saying so.
extern "C" {
#include <hersheyfont.h>
}

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <stdexcept>

namespace cmnview {

namespace {

using FontPointer = std::unique_ptr<hershey_font, decltype(&hershey_font_free)>;

FontPointer load(const std::filesystem::path& jhf_file) {
  return FontPointer(hershey_jhf_font_load(jhf_file.c_str()), &hershey_font_free);
}

AsciiGlyphs ascii_glyphs(hershey_font& font) {
  AsciiGlyphs glyphs;
  for (std::size_t c = 0; c < kAsciiGlyphCount; ++c) {
    const hershey_glyph* g = hershey_font_glyph(&font, static_cast<unsigned char>(c));
    Glyph& glyph = glyphs[c];
    glyph.width = g->width;
    for (const hershey_path* path = g->paths; path; path = path->next) {
      Stroke stroke;
      for (unsigned short i = 0; i < path->nverts; ++i) {
        stroke.push_back({static_cast<double>(path->verts[i].x), static_cast<double>(path->verts[i].y)});
      }
      glyph.strokes.push_back(std::move(stroke));
    }
  }
  return glyphs;
}

}  // namespace

StrokeFont::StrokeFont(const std::filesystem::path& jhf_file, cmn::CodePage page) {
  const FontPointer font = load(jhf_file);
  if (!font) throw std::runtime_error("cannot load the stroke font " + jhf_file.string());
  const AsciiGlyphs latin = ascii_glyphs(*font);
  std::optional<AsciiGlyphs> greek;
  const std::filesystem::path greek_file = jhf_file.parent_path() / kGreekFontFile;
  std::error_code ec;
  if (std::filesystem::is_regular_file(greek_file, ec)) {
    if (const FontPointer g = load(greek_file)) greek = ascii_glyphs(*g);
  }
  std::copy(latin.begin(), latin.end(), glyphs_.begin());
  for (std::size_t byte = kAsciiGlyphCount; byte < kGlyphCount; ++byte) {
    MadeGlyph made = make_glyph(cmn::code_point(page, static_cast<unsigned char>(byte)), latin,
                                greek ? &*greek : nullptr);
    glyphs_[byte] = std::move(made.glyph);
    making_[byte - kAsciiGlyphCount] = made.making;
  }

  double cap_top = 0;
  for (const Stroke& stroke : glyphs_['H'].strokes) {
    for (Point p : stroke) cap_top = std::max(cap_top, p.y);
  }
  if (cap_top <= 0) throw std::runtime_error("the stroke font " + jhf_file.string() + " has no capital H");
  cap_height_ = cap_top;
  for (const Glyph& g : glyphs_) {
    const double left = (cap_height_ - g.width) * 0.5;
    for (const Stroke& stroke : g.strokes) {
      for (Point p : stroke) reach_ = std::max({reach_, std::fabs(left + p.x), std::fabs(p.y)});
    }
  }
  reach_ /= cap_height_;
}

std::vector<Stroke> StrokeFont::layout(std::string_view text, double height) const {
  std::vector<Stroke> out;
  const double scale = height / cap_height_;
  for (std::size_t i = 0; i < text.size(); ++i) {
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
  return byte < kAsciiGlyphCount ? GlyphMaking::font : making_[byte - kAsciiGlyphCount];
}

}  // namespace cmnview
