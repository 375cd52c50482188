#include "stroke_font.h"

// The library's header declares C functions without saying so.
extern "C" {
#include <hersheyfont.h>
}

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace cmnview {

StrokeFont::StrokeFont(const std::filesystem::path& jhf_file) {
  std::unique_ptr<hershey_font, decltype(&hershey_font_free)> font(
      hershey_jhf_font_load(jhf_file.c_str()), &hershey_font_free);
  if (!font) throw std::runtime_error("cannot load the stroke font " + jhf_file.string());

  double cap_top = 0;
  for (std::size_t c = 0; c < kGlyphCount; ++c) {
    const hershey_glyph* g = hershey_font_glyph(font.get(), static_cast<unsigned char>(c));
    Glyph& glyph = glyphs_[c];
    glyph.width = g->width;
    for (const hershey_path* path = g->paths; path; path = path->next) {
      Stroke stroke;
      for (unsigned short i = 0; i < path->nverts; ++i) {
        stroke.push_back({static_cast<double>(path->verts[i].x), static_cast<double>(path->verts[i].y)});
        if (c == 'H') cap_top = std::max(cap_top, static_cast<double>(path->verts[i].y));
      }
      glyph.strokes.push_back(std::move(stroke));
    }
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

}  // namespace cmnview
