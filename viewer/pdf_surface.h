#pragma once
// A PDF written here, for figures drawn from a table: paths in grey, even-odd
// fills, real text in one embedded TrueType face (only the glyphs shown), and
// a layer (optional content group) for each group, as an editor shows them.
// cmnview's own PDF stays cairo's (cairo_surface.h).
//
// Coordinates are whole hundredths of a point (3.5 micrometres), which is
// finer than any pen and far shorter to write and to read than cairo's
// numbers. The page's drawing is compressed in pieces, each on its own core.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "viewer/drawing_surface.h"
#include "viewer/truetype_font.h"

namespace cmnview {

struct PdfFace {
  std::string name;  // its PostScript name, "DejaVuSans"
  std::span<const std::uint8_t> truetype;
  // The advance a character was laid out with, in font units; nothing for
  // one the layout measured as `missing_advance`.
  std::function<std::optional<int>(char32_t)> advance;
  int missing_advance = 0;
};

class PdfSurface : public DrawingSurface {
 public:
  // Throws TrueTypeError for a face that cannot be embedded,
  // std::invalid_argument for a pen not above 0.
  PdfSurface(PdfFace face, double pen_width_mm);

  // Throws std::invalid_argument for a side not above 0 or beyond kLargestPageInches.
  void begin_page(double width_inches, double height_inches) override;
  void move_to(Point p) override;
  void line_to(Point p) override;
  void end_page() override;

  void draw_shape(std::span<const Point> points, bool closed, const ShapeStyle& style, std::string_view kind) override;
  bool draws_text() const override { return true; }
  // Italic is the upright face slanted, as its widths are the upright's.
  void draw_text(Point at, std::string_view utf8, const TextStyle& style, std::string_view kind) override;
  void open_group(std::string_view name, std::string_view kind) override;
  void close_group() override;

  // The whole file, complete after end_page.
  const std::string& bytes() const { return out_; }

 private:
  struct Glyph {
    std::uint16_t id = 0;
    int advance = 0;  // font units
  };
  const Glyph& glyph(char32_t c);
  void end_pen_path();
  void stroke_state(double grey, double width_mm);
  void fill_state(double grey);
  void point(Point p);

  PdfFace face_;
  TrueTypeFont font_;
  double pen_width_mm_;
  double width_ = 0, height_ = 0;  // points
  std::string content_;
  bool pen_path_ = false;  // a pen-drawn path is open
  std::optional<double> stroke_grey_, fill_grey_, stroke_width_;
  std::map<char32_t, Glyph> glyphs_;
  std::map<std::uint16_t, char32_t> shown_;  // each glyph shown, with a character it stands for
  std::vector<std::string> layers_;          // the groups' names
  std::string out_;
};

}  // namespace cmnview
