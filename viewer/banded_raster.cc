/*
 * Records drawing calls as a list of operations, then renders them in horizontal bands of one
 * shared A8 page. The pen, shape and text calls append to points_, texts_ and operations_, and
 * each operation carries the range of rows it may ink. draw() closes the last pen path, divides
 * the rows into bands and hands them to run_on_threads. Each band replays, in recorded order, the
 * operations that reach its rows. While the bands run they only read the lists and write separate
 * rows, so they need no lock, but nothing may be recorded during draw().
 */
#include "viewer/banded_raster.h"

#include <cairo.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "viewer/band_threads.h"

namespace cmnview {
namespace {

constexpr int kSegmentsPerStroke = 16;
// More bands than threads, so that a thread whose bands were quick takes another: 4 threads get up
// to 12 bands.
constexpr int kBandsPerThread = 3;
// Past a stroke's half width: its antialiased edge, with room to spare.
constexpr double kEdgeReach = 2;

// The value cairo makes of `v`, 24.8 fixed point rounded to the nearest,
// ties to even, as a double that any whole number of pixels moves exactly.
double on_cairo_grid(double v) { return std::nearbyint(v * 256) / 256; }

// Releases the band's cairo objects on every way out of draw_band, including the throw after a
// failed draw.
struct BandContext {
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  ~BandContext() {
    if (cr) cairo_destroy(cr);
    if (surface) cairo_surface_destroy(surface);
  }
};

[[noreturn]] void cairo_failed(const char* what, cairo_status_t status) {
  throw std::runtime_error(std::string("cairo failed to ") + what + ": " + cairo_status_to_string(status));
}

}  // namespace

// Zeroed pages from the system, the paper.
BandedRaster::PageMemory::PageMemory(std::size_t bytes) {
  // mmap refuses a length of zero, so an empty page still maps one byte.
  mapped_bytes_ = std::max<std::size_t>(bytes, 1);
  mapped_ = ::mmap(nullptr, mapped_bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped_ == MAP_FAILED) {
    mapped_ = nullptr;
    cairo_failed("create the page", CAIRO_STATUS_NO_MEMORY);
  }
  data_ = static_cast<unsigned char*>(mapped_);
}

// The pages of [from, from + bytes) made at once, written to. cairo reads
// a page before it writes it, so each page would fault twice, and the
// bands' threads faulting side by side wait on each other's faults. Large
// pages would fault less, but the system may stop to compact its memory
// for them, for longer than the whole drawing takes.
void BandedRaster::PageMemory::make(std::size_t from, std::size_t bytes) const {
#ifdef MADV_POPULATE_WRITE
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  // Widens the range to whole system pages, as madvise needs an aligned start. With 4096-byte
  // pages, from 5000 and 3000 bytes give 4096 to 8192. Neighbouring bands may name the same page;
  // populating it leaves its contents alone.
  const std::size_t first = from / page * page;
  const std::size_t end = std::min(mapped_bytes_, (from + bytes + page - 1) / page * page);
  if (end > first) ::madvise(data_ + first, end - first, MADV_POPULATE_WRITE);  // else at the first touch, as ever
#else
  (void)from;
  (void)bytes;
#endif
}

BandedRaster::BandedRaster(int width, int height, double pen_width)
    : width_(width),
      height_(height),
      stride_(cairo_format_stride_for_width(CAIRO_FORMAT_A8, width)),
      pen_width_(pen_width),
      pixels_(static_cast<std::size_t>(std::max(stride_, 0)) * static_cast<std::size_t>(height)) {
  // cairo gives -1 for a width it cannot take. The max in the initializer turns that into a size
  // of zero instead of a huge unsigned one, so the error is reported here.
  if (stride_ <= 0) cairo_failed("create the page", CAIRO_STATUS_INVALID_SIZE);
}

void BandedRaster::move_to(DevicePoint p) { points_.push_back({on_cairo_grid(p.x), on_cairo_grid(p.y), true}); }

void BandedRaster::line_to(DevicePoint p) {
  points_.push_back({on_cairo_grid(p.x), on_cairo_grid(p.y), false});
  // After the 16th segment the path is closed and a new one starts at the same point, so the line
  // goes on unbroken: 20 segments become strokes of 16 and 4. If nothing follows, the lone move is
  // dropped by end_pen_path.
  if (++segments_in_path_ == kSegmentsPerStroke) {
    end_pen_path();
    move_to(p);
  }
}

// Turns the pen points gathered since pen_path_start_ into one operation. shape, text and draw
// call it first, so that pen ink keeps its place in the drawing order.
void BandedRaster::end_pen_path() {
  segments_in_path_ = 0;
  const std::size_t start = pen_path_start_;
  pen_path_start_ = points_.size();
  const bool draws = std::any_of(points_.begin() + static_cast<std::ptrdiff_t>(start), points_.end(),
                                 [](const PathPoint& p) { return !p.move; });
  if (!draws) return;  // moves alone leave no ink; no operation names their points
  Operation op;
  op.first_point = start;
  op.end_point = points_.size();
  op.width = pen_width_;
  close_operation(op, pen_width_ / 2);
}

// Works out the rows an operation may ink and appends it. Points at y 10 and 20 with a pen 4 wide
// have a reach of 2, giving rows 6 to 24. Half the width is enough because joins and caps are
// round. Text is not measured here, so its range is unbounded and every band draws it, the
// surface's edges cutting off the rest.
void BandedRaster::close_operation(Operation op, double reach) {
  if (op.kind == Kind::text) {
    op.top = -std::numeric_limits<double>::infinity();
    op.bottom = std::numeric_limits<double>::infinity();
  } else {
    op.top = std::numeric_limits<double>::infinity();
    op.bottom = -std::numeric_limits<double>::infinity();
    for (std::size_t i = op.first_point; i < op.end_point; ++i) {
      op.top = std::min(op.top, points_[i].y);
      op.bottom = std::max(op.bottom, points_[i].y);
    }
    op.top -= reach + kEdgeReach;
    op.bottom += reach + kEdgeReach;
  }
  operations_.push_back(op);
  // Steps past the points of a shape or text, so that the next pen path does not take them in.
  pen_path_start_ = points_.size();
}

void BandedRaster::shape(std::span<const DevicePoint> points, bool closed, std::optional<double> fill_alpha,
                         std::optional<double> stroke_alpha, double stroke_width) {
  end_pen_path();
  if (points.empty()) return;
  Operation op;
  op.kind = Kind::shape;
  op.first_point = points_.size();
  for (std::size_t i = 0; i < points.size(); ++i)
    points_.push_back({on_cairo_grid(points[i].x), on_cairo_grid(points[i].y), i == 0});
  op.end_point = points_.size();
  op.closed = closed;
  op.fill_alpha = fill_alpha;
  op.stroke_alpha = stroke_alpha;
  op.width = stroke_width;
  close_operation(op, stroke_alpha ? stroke_width / 2 : 0);
}

void show_text(cairo_t* cr, DevicePoint at, const std::string& utf8, double size, double angle_radians,
               TextAnchor anchor, bool italic) {
  cairo_save(cr);
  cairo_select_font_face(cr, "DejaVu Sans", italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                         CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
  cairo_translate(cr, at.x, at.y);
  cairo_rotate(cr, angle_radians);
  // The shift runs along the turned baseline, since the rotation is already in force: an advance
  // of 30 gives -15 for the middle and -30 for the end.
  double dx = 0;
  if (anchor != TextAnchor::start) {
    cairo_text_extents_t extents;
    cairo_text_extents(cr, utf8.c_str(), &extents);
    dx = anchor == TextAnchor::middle ? -extents.x_advance / 2 : -extents.x_advance;
  }
  cairo_move_to(cr, dx, 0);
  cairo_show_text(cr, utf8.c_str());
  // cairo_show_text leaves a current point behind, and cairo_restore does not bring back the path,
  // so it is cleared here.
  cairo_new_path(cr);
  cairo_restore(cr);
}

void BandedRaster::text(DevicePoint at, std::string utf8, double size, double angle_radians, TextAnchor anchor,
                        bool italic) {
  end_pen_path();
  Operation op;
  op.kind = Kind::text;
  // The text is placed by the translation, not by a path: its one point is kept as given.
  op.first_point = points_.size();
  points_.push_back({at.x, at.y, true});
  op.width = size;
  op.angle = angle_radians;
  op.anchor = anchor;
  op.italic = italic;
  op.text = texts_.size();
  texts_.push_back(std::move(utf8));
  close_operation(op, 0);
}

void BandedRaster::draw_band(int first_row, int end_row) const {
  pixels_.make(static_cast<std::size_t>(first_row) * stride_, static_cast<std::size_t>(end_row - first_row) * stride_);
  BandContext band;
  // The surface draws straight into the page's memory, its row 0 being the page's first_row; no
  // copy back is needed.
  band.surface = cairo_image_surface_create_for_data(pixels_.data() + static_cast<std::size_t>(first_row) * stride_,
                                                     CAIRO_FORMAT_A8, width_, end_row - first_row, stride_);
  band.cr = cairo_create(band.surface);
  cairo_t* cr = band.cr;
  // Taken from every y: in a band starting at row 200, a point at 250 is drawn at 50.
  const double shift = first_row;
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_line_width(cr, pen_width_);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  for (const Operation& op : operations_) {
    if (op.bottom < first_row || op.top > end_row) continue;
    const PathPoint* p = points_.data() + op.first_point;
    const std::size_t n = op.end_point - op.first_point;
    switch (op.kind) {
      case Kind::pen:
        for (std::size_t i = 0; i < n; ++i) {
          if (p[i].move) {
            cairo_move_to(cr, p[i].x, p[i].y - shift);
          } else {
            cairo_line_to(cr, p[i].x, p[i].y - shift);
          }
        }
        cairo_stroke(cr);
        break;
      case Kind::shape:
        cairo_new_path(cr);
        cairo_move_to(cr, p[0].x, p[0].y - shift);
        for (std::size_t i = 1; i < n; ++i) cairo_line_to(cr, p[i].x, p[i].y - shift);
        if (op.closed) cairo_close_path(cr);
        // Saved so that the shape's alpha and line width do not carry over to later pen strokes,
        // which rely on the black source and pen width set before the loop.
        cairo_save(cr);
        if (op.fill_alpha) {
          cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
          cairo_set_source_rgba(cr, 0, 0, 0, *op.fill_alpha);
          cairo_fill_preserve(cr);
        }
        if (op.stroke_alpha) {
          cairo_set_source_rgba(cr, 0, 0, 0, *op.stroke_alpha);
          cairo_set_line_width(cr, op.width);
          cairo_stroke(cr);
        }
        // A shape with a fill but no outline still has its path here, as cairo_fill_preserve keeps
        // it; left in place, it would join the next pen stroke.
        cairo_new_path(cr);
        cairo_restore(cr);
        break;
      case Kind::text:
        show_text(cr, {p[0].x, p[0].y - shift}, texts_[op.text], op.width, op.angle, op.anchor, op.italic);
        break;
    }
  }
  // A cairo context keeps its first error and ignores later calls, so one check after the loop
  // covers them all. The flush completes the pixels in memory before the caller hears that the
  // band is drawn.
  cairo_status_t status = cairo_status(cr);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(band.surface);
  if (status == CAIRO_STATUS_SUCCESS) cairo_surface_flush(band.surface);
  if (status != CAIRO_STATUS_SUCCESS) cairo_failed("draw", status);
}

void BandedRaster::draw(unsigned threads, int unit_rows,
                        const std::function<void(int first_unit, int end_unit)>& drawn) {
  end_pen_path();
  threads = std::max(1u, threads);
  unit_rows = std::max(1, unit_rows);
  // Rounded up, so the last unit may be short: 100 rows in units of 16 make 7 units, the last of 4
  // rows.
  const int units = (height_ + unit_rows - 1) / unit_rows;
  // One thread draws the page whole: each band strokes again the paths
  // that cross into it.
  const int bands = threads == 1 ? 1 : std::min(units, static_cast<int>(threads) * kBandsPerThread);
  run_on_threads(bands, threads, [&](int band) {
    // Each band ends where the next begins, without gap or overlap: 7 units in 3 bands give 0 to
    // 2, 2 to 4 and 4 to 7. The product is taken in long long so that it cannot overflow an int.
    const int first = static_cast<int>(static_cast<long long>(units) * band / bands);
    const int end = static_cast<int>(static_cast<long long>(units) * (band + 1) / bands);
    draw_band(first * unit_rows, std::min(height_, end * unit_rows));
    // Runs on the band's own thread, so with several threads calls may overlap and come in any
    // order.
    drawn(first, end);
  });
}

}  // namespace cmnview
