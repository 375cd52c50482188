#pragma once
// A page of ink coverage drawn by cairo in horizontal bands on several
// threads. The drawing is kept first; each band then draws what reaches it
// on an image surface of its own rows, the page moved up by its first row.
// Every point is rounded to cairo's grid of 1/256 pixel before the move, so
// that a whole number of rows moves it exactly and each band holds the very
// pixels one surface of the whole page would.

#include <sys/mman.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "viewer/drawing_surface.h"

// cairo's context, named as cairo_surface.h names it: without cairo's
// header, which the browser build (it sees this class through
// CairoSurface) lacks.
typedef struct _cairo cairo_t;  // NOLINT(bugprone-reserved-identifier): cairo's name

namespace cmnview {

struct DevicePoint {
  double x;
  double y;  // downward, in pixels
};

// Sets `utf8` with its start, middle or end at `at` (device pixels) in
// DejaVu Sans of `size` pixels, turned by `angle_radians`: one way for the
// bands and for cairo's other surfaces, so that their text cannot part.
void show_text(cairo_t* cr, DevicePoint at, const std::string& utf8, double size, double angle_radians,
               TextAnchor anchor, bool italic);

class BandedRaster {
 public:
  // Throws std::runtime_error when there is no memory for the page.
  BandedRaster(int width, int height, double pen_width);

  // The pen, in black with round ends and joins. A path is stroked every
  // few segments: cairo's stroker grows with the square of the crossings
  // inside one path, so a hand-made file of many crossing strokes would
  // take minutes as a single path. Paths of bounded length keep it linear;
  // the round caps make the seams invisible.
  void move_to(DevicePoint p);
  void line_to(DevicePoint p);

  // Ink of `fill_alpha` inside `points` (even-odd), then an outline of
  // `stroke_alpha` and `stroke_width` pixels; either may be absent.
  void shape(std::span<const DevicePoint> points, bool closed, std::optional<double> fill_alpha,
             std::optional<double> stroke_alpha, double stroke_width);
  // DejaVu Sans as fontconfig finds it, `size` pixels to the em.
  void text(DevicePoint at, std::string utf8, double size, double angle_radians, TextAnchor anchor, bool italic);

  // Draws everything kept, in bands on up to `threads` threads. A band is
  // a run of whole units of `unit_rows` rows; once it is drawn, its thread
  // calls `drawn(first_unit, end_unit)`. Throws std::runtime_error when
  // cairo fails, and what `drawn` throws.
  void draw(unsigned threads, int unit_rows, const std::function<void(int first_unit, int end_unit)>& drawn);

  // `height` rows of `width` coverage bytes, `stride` bytes apart.
  const unsigned char* coverage() const { return pixels_.data(); }
  int width() const { return width_; }
  int height() const { return height_; }
  int stride() const { return stride_; }

 private:
  enum class Kind : unsigned char { pen, shape, text };
  struct PathPoint {
    double x;
    double y;
    bool move;
  };
  struct Operation {
    Kind kind = Kind::pen;
    std::size_t first_point = 0;  // in points_
    std::size_t end_point = 0;
    bool closed = false;
    std::optional<double> fill_alpha;
    std::optional<double> stroke_alpha;
    double width = 0;  // of the stroke, or the text's size
    double angle = 0;
    TextAnchor anchor = TextAnchor::start;
    bool italic = false;
    std::size_t text = 0;  // in texts_
    double top = 0;        // the rows the operation may ink
    double bottom = 0;
  };
  // The page's pixels in memory of their own, given back whole.
  class PageMemory {
   public:
    explicit PageMemory(std::size_t bytes);
    // Each band makes its own pages, on its own thread.
    void make(std::size_t from, std::size_t bytes) const;
    // Here, so that a build without cairo, which has no BandedRaster to
    // make, still has all its surface needs to end one.
    ~PageMemory() {
      if (mapped_) ::munmap(mapped_, mapped_bytes_);
    }
    PageMemory(const PageMemory&) = delete;
    PageMemory& operator=(const PageMemory&) = delete;
    unsigned char* data() const { return data_; }

   private:
    void* mapped_ = nullptr;
    std::size_t mapped_bytes_ = 0;
    unsigned char* data_ = nullptr;
  };

  void end_pen_path();
  void close_operation(Operation op, double reach);
  void draw_band(int first_row, int end_row) const;

  int width_;
  int height_;
  int stride_;
  double pen_width_;
  PageMemory pixels_;
  std::vector<PathPoint> points_;
  std::vector<Operation> operations_;
  std::vector<std::string> texts_;
  std::size_t pen_path_start_ = 0;  // the pen's path since the last stroke
  int segments_in_path_ = 0;
};

}  // namespace cmnview
