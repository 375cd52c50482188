#pragma once
// PDF and PNG through cairo, from the same pen moves: black strokes of the
// pen's width with round ends on a white page. cmnview writes its SVG itself
// (svg_surface.h); cairo's SVG stays as what that one is checked and timed
// against.

#include <memory>
#include <stdexcept>
#include <string>

#include "viewer/drawing_surface.h"

// cairo's own declarations, so that this header needs none of cairo's.
typedef struct _cairo cairo_t;                  // NOLINT(bugprone-reserved-identifier): cairo's name
typedef struct _cairo_surface cairo_surface_t;  // NOLINT(bugprone-reserved-identifier): cairo's name

namespace cmnview {

enum class CairoFormat { kSvg, kPdf, kPng };

struct CairoSettings {
  CairoFormat format = CairoFormat::kSvg;
  double dpi = 100;  // PNG pixels per inch; SVG and PDF are in points
  double pen_width_mm = 0.3;
  unsigned png_threads = 0;  // the PNG drawn and compressed on this many; 0: one per core
};

// A PNG beyond this many pixels is refused rather than filling the memory.
inline constexpr double kMostPngPixels = 100e6;
inline constexpr int kMostPngSide = 32767;

// A page too large for a PNG; what() gives its size and resolution, the
// caller says what its user can do about it.
class PngPageTooLarge : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class BandedRaster;

class CairoSurface : public DrawingSurface {
 public:
  explicit CairoSurface(CairoSettings settings);
  ~CairoSurface() override;
  CairoSurface(const CairoSurface&) = delete;
  CairoSurface& operator=(const CairoSurface&) = delete;

  // Throw std::runtime_error when cairo fails, PngPageTooLarge when a PNG
  // would be too large.
  void begin_page(double width_inches, double height_inches) override;
  void move_to(Point p) override;
  void line_to(Point p) override;
  void end_page() override;

  // Fills in grey, and real text in DejaVu Sans as fontconfig finds it
  // (the widths of the metric table the figure was laid out with).
  void draw_shape(std::span<const Point> points, bool closed, const ShapeStyle& style, std::string_view kind) override;
  bool draws_text() const override { return true; }
  void draw_text(Point at, std::string_view utf8, const TextStyle& style, std::string_view kind) override;

  // The whole file, complete after end_page.
  const std::string& bytes() const { return bytes_; }

 private:
  void check(const char* what) const;
  void set_grey(double grey);

  CairoSettings settings_;
  double scale_ = 1;                      // device units per inch
  double page_height_ = 0;                // inches
  std::unique_ptr<BandedRaster> raster_;  // a PNG's page
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  int segments_in_path_ = 0;
  std::string bytes_;
};

}  // namespace cmnview
