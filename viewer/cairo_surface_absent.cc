// The browser build has no cairo: a PDF or a PNG asked for there is refused
// with a message, and the run ends as any failed drawing does. SVG and HP-GL
// have surfaces of their own.

// The surface's fields are cairo's, and unused without it.
#pragma clang diagnostic ignored "-Wunused-private-field"

#include "viewer/cairo_surface.h"

#include <stdexcept>
#include <string>

#include "viewer/banded_raster.h"

namespace cmnview {

CairoSurface::CairoSurface(CairoSettings settings) : settings_(settings) {
  throw std::runtime_error(std::string(settings_.format == CairoFormat::kPng ? "PNG" : "PDF") +
                           " is not drawn in the browser, which has no cairo; SVG and HP-GL are");
}

CairoSurface::~CairoSurface() = default;

void CairoSurface::begin_page(double, double) {}
void CairoSurface::move_to(Point) {}
void CairoSurface::line_to(Point) {}
void CairoSurface::end_page() {}
void CairoSurface::check(const char*) const {}
void CairoSurface::draw_shape(std::span<const Point>, bool, const ShapeStyle&, std::string_view) {}
void CairoSurface::draw_text(Point, std::string_view, const TextStyle&, std::string_view) {}

}  // namespace cmnview
