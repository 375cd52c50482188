/*
 * Turns pen moves, shapes and text, given in inches with y upwards, into one file held in bytes_.
 * begin_page chooses the path by format: SVG and PDF go through a cairo surface and context, a PNG
 * through raster_, and each drawing method tests raster_ first. Points are scaled by scale_ and
 * flipped about page_height_, so begin_page must come before any drawing. Pen segments gather in
 * cairo's current path and are stroked in short runs, or before a shape, a text or the page's end.
 * end_page flushes what is left and completes bytes_.
 */
#include "viewer/cairo_surface.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/worker_pool.h"
#include "viewer/banded_raster.h"
#include "viewer/png_writer.h"

namespace cmnview {
namespace {

constexpr double kPointsPerInch = 72;
constexpr int kSegmentsPerStroke = 16;

// cairo calls this from C code, which an exception must not cross, so a failed append becomes a
// status that a later check() reports. The closure is the address of bytes_.
cairo_status_t append_bytes(void* closure, const unsigned char* data, unsigned int length) {
  try {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
  } catch (const std::bad_alloc&) {
    return CAIRO_STATUS_NO_MEMORY;
  }
}

// cairo names an SVG's drawing after a count of the surfaces the process
// has made ("surface17"), so the same plot drawn later in one process would
// give other bytes. Every drawing is named as a process's first one.
void name_as_first_surface(std::string& svg) {
  static constexpr std::string_view kName = "surface";
  static constexpr std::string_view kFirst = "<g id=\"surface";
  const std::size_t first = svg.find(kFirst);
  if (first == std::string::npos) return;
  const std::size_t digits = first + kFirst.size();
  const std::size_t end = svg.find_first_not_of("0123456789", digits);
  // No digits after the name, or digits running to the end of the text, leave the file as it is.
  if (end == std::string::npos || end == digits) return;
  const std::string name = std::string(kName) + svg.substr(digits, end - digits);
  const std::string wanted = std::string(kName) + "1";
  if (name == wanted) return;
  std::string renamed;
  renamed.reserve(svg.size());
  std::size_t from = 0;
  // With surface17 as the first name, each surface17 becomes surface1. A skipped match does not
  // move `from`, so its text is copied unchanged with the next piece.
  for (std::size_t at = svg.find(name); at != std::string::npos; at = svg.find(name, at + name.size())) {
    const std::size_t after = at + name.size();
    // surface17 is not surface170.
    if (after < svg.size() && svg[after] >= '0' && svg[after] <= '9') continue;
    renamed.append(svg, from, at - from);
    renamed += wanted;
    from = after;
  }
  renamed.append(svg, from, std::string::npos);
  svg = std::move(renamed);
}

}  // namespace

CairoSurface::CairoSurface(CairoSettings settings) : settings_(settings) {}

// end_page has already destroyed and nulled cr_, so the first line serves a page left unfinished.
// Destroying the surface may still write through append_bytes, which works because bytes_ outlives
// the destructor's body.
CairoSurface::~CairoSurface() {
  if (cr_) cairo_destroy(cr_);
  if (surface_) cairo_surface_destroy(surface_);
}

// A cairo object keeps its first error and ignores later drawing, so one check after a group of
// calls is enough. Without a context, before cairo_create and after end_page drops it, only the
// surface is asked.
void CairoSurface::check(const char* what) const {
  cairo_status_t status = cr_ ? cairo_status(cr_) : cairo_surface_status(surface_);
  if (status == CAIRO_STATUS_SUCCESS && cr_) status = cairo_surface_status(surface_);
  if (status != CAIRO_STATUS_SUCCESS) {
    throw std::runtime_error(std::string("cairo failed to ") + what + ": " + cairo_status_to_string(status));
  }
}

void CairoSurface::begin_page(double width_inches, double height_inches) {
  page_height_ = height_inches;
  switch (settings_.format) {
    case CairoFormat::kSvg:
      scale_ = kPointsPerInch;
      surface_ =
          cairo_svg_surface_create_for_stream(append_bytes, &bytes_, width_inches * scale_, height_inches * scale_);
      break;
    case CairoFormat::kPdf:
      scale_ = kPointsPerInch;
      surface_ =
          cairo_pdf_surface_create_for_stream(append_bytes, &bytes_, width_inches * scale_, height_inches * scale_);
      break;
    case CairoFormat::kPng: {
      scale_ = settings_.dpi;
      // A part of a pixel gets a whole one: 5.255 inches at 100 dpi is 525.5, so 526 pixels.
      const double w = std::ceil(width_inches * scale_);
      const double h = std::ceil(height_inches * scale_);
      // Compared as doubles, before the casts to int below could overflow. The pixel limit is
      // needed besides the side limit: 20000 by 20000 passes the sides but is 400 million pixels.
      if (w > kMostPngSide || h > kMostPngSide || w * h > kMostPngPixels) {
        char message[160];
        std::snprintf(message, sizeof message, "a page of %g by %g inches at %g dpi is too large for a PNG",
                      width_inches, height_inches, settings_.dpi);
        throw PngPageTooLarge(message);
      }
      // Ink coverage only; the PNG writer puts it on white paper.
      raster_ = std::make_unique<BandedRaster>(static_cast<int>(std::max(w, 1.0)), static_cast<int>(std::max(h, 1.0)),
                                               settings_.pen_width_mm / kMillimetresPerInch * scale_);
      // cr_ and surface_ stay null for a PNG; from here on a set raster_ is what keeps the other
      // methods away from them.
      return;
    }
  }
  check("create the page");
  cr_ = cairo_create(surface_);
  cairo_set_source_rgb(cr_, 1, 1, 1);
  cairo_paint(cr_);
  cairo_set_source_rgb(cr_, 0, 0, 0);
  cairo_set_line_width(cr_, settings_.pen_width_mm / kMillimetresPerInch * scale_);
  cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
  check("start the page");
}

// The flip puts y = 0 at the page's foot: on a page 10 inches high at 72 units per inch, y = 2
// becomes (10 - 2) * 72 = 576.
void CairoSurface::move_to(Point p) {
  const double x = p.x * scale_, y = (page_height_ - p.y) * scale_;
  if (raster_) {
    raster_->move_to({x, y});
    return;
  }
  cairo_move_to(cr_, x, y);
}

void CairoSurface::line_to(Point p) {
  const double x = p.x * scale_, y = (page_height_ - p.y) * scale_;
  if (raster_) {
    raster_->line_to({x, y});
    return;
  }
  cairo_line_to(cr_, x, y);
  // cairo's stroker grows with the square of the crossings inside one path,
  // so a hand-made file of many crossing strokes would take minutes as a
  // single path. Paths of bounded length keep it linear; the round caps make
  // the seams invisible.
  if (++segments_in_path_ == kSegmentsPerStroke) {
    // Stroking empties the path and with it the current point. Without the move back to it the
    // next line_to would only set a point, and that segment would be lost.
    cairo_stroke(cr_);
    cairo_move_to(cr_, x, y);
    segments_in_path_ = 0;
  }
}

void CairoSurface::set_grey(double grey) {
  grey = std::clamp(grey, 0.0, 1.0);
  cairo_set_source_rgb(cr_, grey, grey, grey);
}

void CairoSurface::draw_shape(std::span<const Point> points, bool closed, const ShapeStyle& style, std::string_view) {
  if (raster_) {
    // A PNG is ink coverage on white paper: grey is less ink.
    const auto ink = [](const std::optional<double>& grey) -> std::optional<double> {
      if (!grey) return std::nullopt;
      // Grey 0.25 becomes ink 0.75; a missing grey stays missing, so that part is not drawn.
      return 1 - std::clamp(*grey, 0.0, 1.0);
    };
    std::vector<DevicePoint> device(points.size());
    for (std::size_t i = 0; i < points.size(); ++i)
      device[i] = {points[i].x * scale_, (page_height_ - points[i].y) * scale_};
    raster_->shape(device, closed, ink(style.fill_grey), ink(style.stroke_grey),
                   style.stroke_width_mm / kMillimetresPerInch * scale_);
    return;
  }
  cairo_stroke(cr_);  // what the pen drew before keeps its own path
  segments_in_path_ = 0;
  if (points.empty()) return;
  cairo_new_path(cr_);
  for (std::size_t i = 0; i < points.size(); ++i) {
    const double x = points[i].x * scale_, y = (page_height_ - points[i].y) * scale_;
    if (i == 0) {
      cairo_move_to(cr_, x, y);
    } else {
      cairo_line_to(cr_, x, y);
    }
  }
  if (closed) cairo_close_path(cr_);
  // Saves the pen's black and its width, which the shape changes. The path is not part of cairo's
  // saved state.
  cairo_save(cr_);
  if (style.fill_grey) {
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
    set_grey(*style.fill_grey);
    // Keeps the outline for the stroke, which is drawn over the fill.
    cairo_fill_preserve(cr_);
  }
  if (style.stroke_grey) {
    set_grey(*style.stroke_grey);
    cairo_set_line_width(cr_, style.stroke_width_mm / kMillimetresPerInch * scale_);
    cairo_stroke(cr_);
  }
  // A shape without a stroke still has its outline in the path, and the next cairo_stroke would
  // draw it with the pen.
  cairo_new_path(cr_);
  cairo_restore(cr_);
}

void CairoSurface::draw_text(Point at, std::string_view utf8, const TextStyle& style, std::string_view) {
  if (raster_) {
    // The angle changes sign because device y runs downwards. Sizes go from points to device
    // units: 12 points at 100 dpi is 12 / 72 * 100, about 16.7 pixels.
    raster_->text({at.x * scale_, (page_height_ - at.y) * scale_}, std::string(utf8),
                  style.size_points / kPointsPerInch * scale_, -style.angle_degrees * M_PI / 180, style.anchor,
                  style.italic);
    return;
  }
  cairo_stroke(cr_);
  segments_in_path_ = 0;
  show_text(cr_, {at.x * scale_, (page_height_ - at.y) * scale_}, std::string(utf8),
            style.size_points / kPointsPerInch * scale_, -style.angle_degrees * M_PI / 180, style.anchor, style.italic);
}

void CairoSurface::end_page() {
  if (raster_) {
    const unsigned threads = settings_.png_threads == 0 ? cmn::core_count() : settings_.png_threads;
    // The encoder is made before drawing, since the callback encodes blocks of rows from the
    // raster's coverage as draw hands them over; finish comes after draw has returned.
    InkPngEncoder png(raster_->coverage(), raster_->width(), raster_->height(), raster_->stride(), settings_.dpi);
    raster_->draw(threads, InkPngEncoder::kRowsPerBlock, [&](int first_block, int end_block) {
      for (int block = first_block; block < end_block; ++block) png.encode_block(block);
    });
    bytes_ = png.finish();
    return;
  }
  cairo_stroke(cr_);
  // Must come before cairo_destroy, as the context's error goes with it.
  check("draw");
  cairo_show_page(cr_);
  cairo_destroy(cr_);
  cr_ = nullptr;
  // Finishing writes the last bytes through append_bytes, so only now can the check see every
  // write failure and the SVG's names be changed.
  cairo_surface_finish(surface_);
  check("finish the file");
  if (settings_.format == CairoFormat::kSvg) name_as_first_surface(bytes_);
}

}  // namespace cmnview
