// The PNG, read back by libpng, holds exactly the paper's grey under the ink
// it was given: 255 less the coverage, pixel for pixel, whatever the row
// length, the stride and the threads that compress it. A page drawn by the
// cairo surface in bands on several threads holds the pixels of the same
// drawing on one cairo surface of the whole page.

#include "viewer/png_writer.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "viewer/cairo_surface.h"

namespace cmnview {
namespace {

// The fields of -1 mark what was not read: 0 would pass for grey, for no interlacing or for an
// unknown unit, which are real values in libpng. `grey` stays empty unless the picture is 8-bit
// grey without interlacing.
struct DecodedPng {
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int bit_depth = 0;
  int color_type = -1;
  int interlace = -1;
  png_uint_32 x_per_unit = 0;
  png_uint_32 y_per_unit = 0;
  int unit = -1;
  std::vector<unsigned char> grey;  // `height` rows of `width` bytes
};

// Reading position in a string it does not own; the string must outlive the decoding. `at` is the
// index of the next unread byte.
struct PngInput {
  const std::string* bytes;
  std::size_t at;
};

// Called by libpng whenever it needs bytes. It must deliver exactly `length` of them or not return
// at all.
void read_bytes(png_structp png, png_bytep data, png_size_t length) {
  auto* in = static_cast<PngInput*>(png_get_io_ptr(png));
  // `at` never passes the size, so the subtraction cannot wrap. png_error does not return: it
  // jumps back to the setjmp in read_png.
  if (in->bytes->size() - in->at < length) png_error(png, "the PNG ends early");
  std::memcpy(data, in->bytes->data() + in->at, length);
  in->at += length;
}

// Kept free of objects with destructors: libpng leaves it by longjmp on failure.
bool read_png(png_structp png, png_infop info, DecodedPng* out) {
  // setjmp gives 0 when first called and another value when libpng jumps back here after an error.
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  png_get_IHDR(png, info, &out->width, &out->height, &out->bit_depth, &out->color_type, &out->interlace, nullptr,
               nullptr);
  // Without a pHYs chunk libpng leaves the three fields alone, so `unit` stays -1 and the check of
  // the unit fails.
  png_get_pHYs(png, info, &out->x_per_unit, &out->y_per_unit, &out->unit);
  // Such a PNG is readable, so the result is still true, but its rows need not be one byte per
  // pixel and would not fit the buffer below.
  if (out->bit_depth != 8 || out->color_type != PNG_COLOR_TYPE_GRAY || out->interlace != PNG_INTERLACE_NONE)
    return true;
  out->grey.resize(static_cast<std::size_t>(out->width) * out->height);
  for (png_uint_32 y = 0; y < out->height; ++y)
    png_read_row(png, out->grey.data() + std::size_t{y} * out->width, nullptr);
  // Reads on through the final IEND chunk. Without it `at` would stop short of the end and the
  // check for bytes left over in decode would fail.
  png_read_end(png, nullptr);
  return true;
}

// Turns PNG bytes into pixels. Trouble is recorded as a test failure and whatever was read is
// returned, so callers check the size before they index `grey`.
DecodedPng decode(const std::string& bytes) {
  DecodedPng decoded;
  PngInput in{&bytes, 0};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // `info` is null when either of the two creations failed, and png_destroy_read_struct copes with
  // a null `png`.
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    ADD_FAILURE() << "libpng could not start reading";
    return decoded;
  }
  // libpng keeps only the pointer to `in`, which therefore has to live until the reading is over.
  png_set_read_fn(png, &in, read_bytes);
  EXPECT_TRUE(read_png(png, info, &decoded)) << "libpng could not read the PNG";
  png_destroy_read_struct(&png, &info, nullptr);
  // Also fails when read_png gave up early, because `at` then stands before the end.
  EXPECT_EQ(in.at, bytes.size()) << "bytes after the end of the PNG";
  return decoded;
}

// Coverage rows `stride` bytes apart; the bytes past `width` in each row are
// not the picture's and are filled with something a misplaced row would show.
struct Ink {
  int width;
  int height;
  int stride;
  std::vector<unsigned char> bytes;
};

// Calls `coverage` once per pixel, row by row from the left. Callbacks that draw random numbers
// rely on this order to give the same picture in each run.
Ink filled(int width, int height, int stride, const std::function<unsigned char(int x, int y)>& coverage) {
  // Fills whole rows, padding included; the loops then overwrite only the first `width` bytes of
  // each row.
  Ink ink{width, height, stride, std::vector<unsigned char>(static_cast<std::size_t>(stride) * height, 0x5A)};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) ink.bytes[static_cast<std::size_t>(y) * stride + x] = coverage(x, y);
  return ink;
}

// What the viewer's cairo surface holds after drawing: antialiased strokes of
// a pen with round ends on a page that is nearly all paper.
Ink drawn(int width, int height) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
  cairo_t* cr = cairo_create(surface);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_width(cr, 1.2);
  // The half pixel puts the 1.2 wide line over the middle of a pixel: around 10.5 it reaches from
  // 9.9 to 11.1, which covers pixel 10 fully and pixels 9 and 11 by a tenth each.
  cairo_rectangle(cr, 10.5, 10.5, width - 21, height - 21);
  cairo_stroke(cr);
  cairo_move_to(cr, 20, 20);
  // A wave that swings wider as it goes down. At i = 199 it is at row 199.1 and x stays below 299,
  // so it fits the 333 by 217 page the tests ask for.
  for (int i = 1; i < 200; ++i) cairo_line_to(cr, 20 + 0.4 * i * std::cos(i * 0.3) + i, 20 + 0.9 * i);
  cairo_stroke(cr);
  cairo_set_line_width(cr, 3.7);
  cairo_move_to(cr, width - 15.3, 13.1);
  cairo_line_to(cr, 17.9, height - 12.6);
  cairo_stroke(cr);
  cairo_destroy(cr);
  // cairo may hold back drawing; the flush has to come before the bytes are read directly.
  cairo_surface_flush(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  // Copies the pixels before the surface that owns `data` is destroyed, and puts the filler of
  // `filled` in place of cairo's own row padding.
  Ink ink = filled(width, height, stride, [&](int x, int y) { return data[static_cast<std::size_t>(y) * stride + x]; });
  cairo_surface_destroy(surface);
  int partly_inked = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const unsigned char coverage = ink.bytes[static_cast<std::size_t>(y) * stride + x];
      partly_inked += coverage > 0 && coverage < 255 ? 1 : 0;
    }
  // Pages of nothing but 0 and 255 would still pass the pixel checks while trying far fewer byte
  // values.
  EXPECT_GT(partly_inked, 1000) << "the drawing lost its antialiased edges";
  return ink;
}

TEST(PngWriterTest, PixelsAreThePaperUnderTheInk) {
  // A fixed seed, so that a failing noise case can be repeated.
  std::mt19937 random(20);
  struct Case {
    const char* name;
    Ink ink;
    double dpi;
  };
  std::vector<Case> cases = {
      {"a drawing", drawn(333, 217), 100},
      {"every coverage, rows padded", filled(256, 3, 260, [](int x, int) { return static_cast<unsigned char>(x); }),
       300},
      {"noise, a row not a multiple of eight", filled(37, 11, 40, [&](int, int) { return random() & 0xFF; }), 72},
      {"noise, rows of exactly eight", filled(8, 5, 8, [&](int, int) { return random() & 0xFF; }), 150},
      {"one pixel of full ink", filled(1, 1, 4, [](int, int) { return 255; }), 100},
      {"paper only, long rows", filled(4001, 3, 4004, [](int, int) { return 0; }), 100},
      {"ink only", filled(13, 9, 16, [](int, int) { return 255; }), 100},
      // Rows copied from the row above across the compressor's bands, and
      // runs broken by the row's end.
      {"stripes taller than a band",
       filled(300, 400, 300,
              [](int x, int y) { return static_cast<unsigned char>(x % 7 == 0 || y % 97 == 0 ? 255 : 0); }),
       100},
      {"noise taller than a band", filled(29, 150, 32, [&](int, int) { return random() & 0xFF; }), 100},
      {"runs of every length a match may have",
       filled(34000, 1, 34000,
              [](int x, int) {
                // Runs of 1, 2, ... 260 bytes, each of another coverage than the last.
                int run = 1;
                while (x >= run) x -= run++;
                // `x` is now the offset within its run: x = 3 takes off 1 and 2 and is the first
                // byte of run 3. Even runs are paper and odd ones have ink of at least 56, so
                // neighbours always differ. Runs 1 to 260 take 33930 bytes, and the row's last 70
                // belong to run 261. Deflate matches are 3 to 258 bytes long, so both limits are
                // passed.
                return static_cast<unsigned char>(run % 2 == 0 ? 0 : 255 - run % 200);
              }),
       100},
      {"the widest row, a whole window long",
       filled(32767, 3, 32768, [](int x, int y) { return static_cast<unsigned char>(x / 1000 % 2 == 0 ? 0 : y + 1); }),
       100},
  };
  // Coverages as often as the Fibonacci numbers, shuffled: the Huffman code
  // of such counts is deeper than deflate's 15 bits and must be cut back.
  {
    std::vector<unsigned char> skewed;
    // Value k * 11 occurs as often as the k-th Fibonacci number: 1, 1, 2, 3, 5 and so on up to
    // 17711 for k = 22, which makes 46367 bytes in all.
    for (std::size_t k = 1, count = 1, before = 0; k <= 22; ++k) {
      skewed.insert(skewed.end(), count, static_cast<unsigned char>(k * 11));
      const std::size_t next = count + before;
      before = count;
      count = next;
    }
    // Left in order, the equal values would be long runs coded as matches, and the skewed counts
    // of single bytes would be lost.
    std::shuffle(skewed.begin(), skewed.end(), random);
    cases.push_back({"coverages as often as the Fibonacci numbers",
                     filled(1009, 46, 1012,
                            [&](int x, int y) {
                              // Counts pixels by the width of 1009, not by the stride. The picture
                              // has 1009 * 46 = 46414 pixels, so the last 47 lie past `skewed` and
                              // get 250, a value that is no multiple of 11.
                              const std::size_t at = static_cast<std::size_t>(y) * 1009 + x;
                              return at < skewed.size() ? skewed[at] : static_cast<unsigned char>(250);
                            }),
                     100});
  }
  // Rows copied from the row above at each distance deflate codes in its
  // own way: a row one byte shorter than the distance, for its filter byte.
  std::vector<Case> copied;
  // Runs from 2, which gives rows of a single pixel, to 32768, the farthest back a deflate match
  // can reach, with rows of 32767 pixels.
  for (int distance :
       {2,   3,   4,    5,    7,    9,    13,   17,   25,   33,    49,    65,    97,    129,   193, 257, 385,
        513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32768, 24576, 200, 1024}) {
    copied.push_back(
        {"rows copied from above",
         filled(distance - 1, 4, distance - 1,
                [](int x, int y) {
                  // Rows 0 and 1 are equal, and so are rows 2 and 3, so rows 1 and 3 can be copied
                  // from exactly one row back, while row 2 differs from the row above it.
                  return static_cast<unsigned char>(y == 0 ? (x * 37) % 256 : y == 1 ? (x * 37) % 256 : x % 3);
                }),
         100});
  }
  for (Case& c : copied) cases.push_back(std::move(c));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(c.ink.width) + " by " + std::to_string(c.ink.height));
    const std::string bytes = encode_ink_png(c.ink.bytes.data(), c.ink.width, c.ink.height, c.ink.stride, c.dpi);
    for (unsigned threads : {2u, 7u}) {
      // The thread count may change the speed but not a single byte of the file.
      EXPECT_EQ(encode_ink_png(c.ink.bytes.data(), c.ink.width, c.ink.height, c.ink.stride, c.dpi, threads), bytes)
          << "another file on " << threads << " threads";
    }
    const DecodedPng png = decode(bytes);
    // ASSERT rather than EXPECT for size and format: the pixel loop below indexes `grey` by the
    // size of the ink and would run outside it if they differed.
    ASSERT_EQ(png.width, static_cast<png_uint_32>(c.ink.width));
    ASSERT_EQ(png.height, static_cast<png_uint_32>(c.ink.height));
    ASSERT_EQ(png.bit_depth, 8);
    ASSERT_EQ(png.color_type, PNG_COLOR_TYPE_GRAY);
    ASSERT_EQ(png.interlace, PNG_INTERLACE_NONE);
    // PNG stores whole pixels per metre and an inch is 0.0254 m: 100 dpi gives 3937.008, stored as
    // 3937, and 72 dpi gives 2834.6, stored as 2835.
    const auto per_metre = static_cast<png_uint_32>(std::lround(c.dpi / 0.0254));
    EXPECT_EQ(png.unit, PNG_RESOLUTION_METER);
    EXPECT_EQ(png.x_per_unit, per_metre);
    EXPECT_EQ(png.y_per_unit, per_metre);
    int wrong = 0;
    for (int y = 0; y < c.ink.height; ++y)
      for (int x = 0; x < c.ink.width; ++x) {
        const unsigned char coverage = c.ink.bytes[static_cast<std::size_t>(y) * c.ink.stride + x];
        // The decoded rows are packed, so they step by the width, whereas the ink steps by its
        // stride.
        const unsigned char grey = png.grey[static_cast<std::size_t>(y) * c.ink.width + x];
        // Each wrong pixel is counted, but only the first five are printed, so that a shifted row
        // does not flood the log. Coverage 64, for instance, must read back as 255 - 64 = 191.
        if (grey != 255 - coverage && ++wrong <= 5)
          ADD_FAILURE() << "pixel " << x << "," << y << ": grey " << int{grey} << " under coverage " << int{coverage};
      }
    EXPECT_EQ(wrong, 0);
  }
}

// Paper runs on along a row and repeats the row above: both must be found,
// or a page of line art grows many times over.
TEST(PngWriterTest, LineArtTakesFewBytes) {
  struct Case {
    const char* name;
    Ink ink;
    std::size_t most_bytes;
  };
  // The limits are far below the pixel counts: the ruled page has 2240000 pixels and may take 5000
  // bytes, the ragged rows have 128000 and may take 4000. Losing either the matches along a row or
  // those with the row above breaks them.
  const std::vector<Case> cases = {
      {"paper, one long row", filled(4001, 1, 4004, [](int, int) { return 0; }), 120},
      {"a ruled page: rows of paper and of ink",
       filled(3500, 640, 3500, [](int, int y) { return static_cast<unsigned char>(y % 10 == 0 ? 255 : 0); }), 5000},
      // Within a few per cent of what the coder gives today: a worse code
      // for the symbols grows it by a sixth.
      {"a drawing", drawn(333, 217), 6800},
      {"the same ragged row again and again",
       filled(1000, 128, 1000, [](int x, int) { return static_cast<unsigned char>((x * 7919) % 251); }), 4000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string png = encode_ink_png(c.ink.bytes.data(), c.ink.width, c.ink.height, c.ink.stride, 100);
    EXPECT_LE(png.size(), c.most_bytes);
  }
}

TEST(PngWriterTest, NoPixelsIsAnError) {
  // A real buffer, so that the size of 0 is the only thing wrong with either call; width and
  // height are tried separately.
  const unsigned char ink[4] = {};
  EXPECT_THROW(encode_ink_png(ink, 0, 1, 4, 100), std::runtime_error);
  EXPECT_THROW(encode_ink_png(ink, 1, 0, 4, 100), std::runtime_error);
}

// The drawing of the cairo surface done on one image surface of the whole
// page, as the surface drew it before it drew in bands: the reference.
class OnePageSurface : public DrawingSurface {
 public:
  // Creates nothing in cairo yet: the surface needs the page size, which comes with begin_page.
  OnePageSurface(double dpi, double pen_width_mm) : dpi_(dpi), pen_width_mm_(pen_width_mm) {}
  // Both pointers are still null if no page was begun.
  ~OnePageSurface() override {
    if (cr_) cairo_destroy(cr_);
    if (surface_) cairo_surface_destroy(surface_);
  }
  // Must come before any drawing. One object serves one page, and the destructor frees the surface
  // and context made here. Sizes round up to whole pixels: 3.5 by 4.8 inches at 100 dpi is 350 by
  // 480.
  void begin_page(double width_inches, double height_inches) override {
    page_height_ = height_inches;
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_A8, static_cast<int>(std::ceil(width_inches * dpi_)),
                                          static_cast<int>(std::ceil(height_inches * dpi_)));
    cr_ = cairo_create(surface_);
    cairo_set_source_rgb(cr_, 0, 0, 0);
    // Pen width from millimetres to pixels: 0.3 mm at 100 dpi is 0.3 / 25.4 * 100 = 1.18.
    cairo_set_line_width(cr_, pen_width_mm_ / 25.4 * dpi_);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
  }
  // Pages measure y upwards from the bottom, cairo downwards from the top. On a page 4.8 inches
  // high at 100 dpi, y = 4.7 lands on row 10.
  void move_to(Point p) override { cairo_move_to(cr_, p.x * dpi_, (page_height_ - p.y) * dpi_); }
  void line_to(Point p) override {
    const double x = p.x * dpi_, y = (page_height_ - p.y) * dpi_;
    cairo_line_to(cr_, x, y);
    // Strokes the path after 16 segments and goes on from the same point. Where the cuts fall
    // shows in the pixels: two strokes that meet both put their antialiased edge and round end
    // there, while one stroke has a join. Another count would give another reference.
    if (++segments_ == 16) {
      cairo_stroke(cr_);
      cairo_move_to(cr_, x, y);
      segments_ = 0;
    }
  }
  // Strokes the segments left since the last cut; without the flush, coverage() could read
  // unfinished pixels.
  void end_page() override {
    cairo_stroke(cr_);
    cairo_surface_flush(surface_);
  }
  void draw_shape(std::span<const Point> points, bool closed, const ShapeStyle& style, std::string_view) override {
    // The pen's pending line goes down first, so that ink lands in the order of the calls and the
    // line does not become part of the shape. This happens even for a shape without points, which
    // therefore ends the pen's path.
    cairo_stroke(cr_);
    segments_ = 0;
    if (points.empty()) return;
    cairo_new_path(cr_);
    for (std::size_t i = 0; i < points.size(); ++i) {
      const double x = points[i].x * dpi_, y = (page_height_ - points[i].y) * dpi_;
      if (i == 0) {
        cairo_move_to(cr_, x, y);
      } else {
        cairo_line_to(cr_, x, y);
      }
    }
    if (closed) cairo_close_path(cr_);
    // Keeps the pen's width, colour and fill rule from being changed by the shape's style.
    cairo_save(cr_);
    if (style.fill_grey) {
      // Where an outline crosses itself, areas enclosed twice stay empty.
      cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
      // Grey becomes opacity, as the surface holds only coverage: grey 0.2 is laid on at 0.8,
      // black at 1. Grey 1 adds no ink and does not erase what lies beneath.
      cairo_set_source_rgba(cr_, 0, 0, 0, 1 - *style.fill_grey);
      // Keeps the path for the outline, which is drawn over the fill.
      cairo_fill_preserve(cr_);
    }
    if (style.stroke_grey) {
      cairo_set_source_rgba(cr_, 0, 0, 0, 1 - *style.stroke_grey);
      cairo_set_line_width(cr_, style.stroke_width_mm / 25.4 * dpi_);
      cairo_stroke(cr_);
    }
    // A shape with a fill but no outline still has its path here. The path is not part of what
    // cairo_restore brings back, so it would otherwise join the next pen line.
    cairo_new_path(cr_);
    cairo_restore(cr_);
  }
  bool draws_text() const override { return true; }
  void draw_text(Point at, std::string_view utf8, const TextStyle& style, std::string_view) override {
    // As in draw_shape, the pen's line is finished before the text goes over it.
    cairo_stroke(cr_);
    segments_ = 0;
    // cairo wants a string that ends in a zero byte, which a string_view does not promise.
    const std::string text(utf8);
    cairo_save(cr_);
    cairo_select_font_face(cr_, "DejaVu Sans", style.italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                           CAIRO_FONT_WEIGHT_NORMAL);
    // A point is 1/72 inch: 18 points at 100 dpi are 25 pixels.
    cairo_set_font_size(cr_, style.size_points / 72 * dpi_);
    // Moves the origin to the anchor point before turning, so that the text turns about that point
    // and `dx` below runs along the slanted baseline.
    cairo_translate(cr_, at.x * dpi_, (page_height_ - at.y) * dpi_);
    // With y pointing down, cairo's positive angles turn clockwise; the minus makes positive
    // degrees turn anticlockwise, so 90 reads upwards.
    cairo_rotate(cr_, -style.angle_degrees * M_PI / 180);
    double dx = 0;
    if (style.anchor != TextAnchor::start) {
      cairo_text_extents_t extents;
      cairo_text_extents(cr_, text.c_str(), &extents);
      // Shifts back by the advance, not by the width of the ink: an advance of 80 pixels gives -40
      // for the middle and -80 for the end.
      dx = style.anchor == TextAnchor::middle ? -extents.x_advance / 2 : -extents.x_advance;
    }
    cairo_move_to(cr_, dx, 0);
    cairo_show_text(cr_, text.c_str());
    // cairo_show_text leaves a current point after the last glyph, from which a following line_to
    // would draw.
    cairo_new_path(cr_);
    cairo_restore(cr_);
  }

  int width() const { return cairo_image_surface_get_width(surface_); }
  int height() const { return cairo_image_surface_get_height(surface_); }
  // Reads one byte of the surface without checking the range. Call it after end_page, whose flush
  // completes the pixels.
  unsigned char coverage(int x, int y) const {
    return cairo_image_surface_get_data(
        surface_)[static_cast<std::size_t>(y) * cairo_image_surface_get_stride(surface_) + x];
  }

 private:
  double dpi_;
  double pen_width_mm_;
  // In inches, kept for turning y upside down.
  double page_height_ = 0;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  // Segments since the last cut. A move_to does not reset it, so short separate lines add up to 16
  // together.
  int segments_ = 0;
};

TEST(PngSurfaceTest, BandsHoldThePixelsOfOneSurfaceOfThePage) {
  constexpr double kDpi = 100;
  constexpr double kPen = 0.3;
  // Bands start at rows that are multiples of 16 on a page of 480 rows, for
  // the thread counts below: the page is crossed at each of them.
  const auto on_row = [](double height, double row) { return height - row / kDpi; };
  struct Case {
    const char* name;
    double width;
    double height;
    // Run once on the reference and once for each thread count, so it must draw the same each
    // time.
    std::function<void(DrawingSurface&, double height)> draw;
  };
  const std::vector<Case> cases = {
      {"lines on the band edges and between them", 3.5, 4.8,
       [&](DrawingSurface& s, double h) {
         // The long lines lie right on the multiples of 16: at row 160 the 1.18 pixel pen covers
         // 0.59 of row 159 and of row 160, so the bands on both sides must draw it. The short
         // slanted ones run from half a row to 8.25 rows below the edge.
         for (int row = 0; row <= 480; row += 16) {
           s.move_to({0.1, on_row(h, row)});
           s.line_to({3.4, on_row(h, row)});
           s.move_to({0.2 + row / 200.0, on_row(h, row + 0.5)});
           s.line_to({0.3 + row / 200.0, on_row(h, row + 8.25)});
         }
         s.move_to({1.75, 0});
         s.line_to({1.75, h});
       }},
      {"a pen path of many segments down the page", 3.5, 4.8,
       [&](DrawingSurface& s, double h) {
         s.move_to({0.2, h - 0.1});
         // 299 segments make 18 strokes of 16 and leave 11 for end_page. The path ends 0.0655
         // inches above the bottom, so it passes through nearly all rows.
         for (int i = 1; i < 300; ++i) s.line_to({1.7 + 1.5 * std::sin(i * 0.21), h - 0.1 - i * 0.0155});
       }},
      {"fills and outlines across the bands", 3.5, 4.8,
       [&](DrawingSurface& s, double h) {
         // The outline crosses itself, so the even-odd rule matters in the bands it spans.
         const std::vector<Point> star = {{0.3, on_row(h, 30)},
                                          {3.1, on_row(h, 70)},
                                          {0.9, on_row(h, 250)},
                                          {1.8, on_row(h, 10)},
                                          {2.6, on_row(h, 300)}};
         s.draw_shape(star, true, {0.2, 0.8, 0.35}, "fill");
         // The top and bottom edges lie on rows 160 and 176, both multiples of 16, so the fill
         // must end exactly where a band may start.
         const std::vector<Point> band = {
             {0.5, on_row(h, 160)}, {3.0, on_row(h, 160)}, {3.0, on_row(h, 176)}, {0.5, on_row(h, 176)}};
         s.draw_shape(band, true, {std::nullopt, 0.25, 0.6}, "fill");
         const std::vector<Point> curve = {
             {0.1, on_row(h, 400)}, {1.0, on_row(h, 320)}, {2.0, on_row(h, 470)}, {3.4, on_row(h, 330)}};
         s.draw_shape(curve, false, {0.0, 1.1, std::nullopt}, "curve");
         // A shape of no points ends the pen's path: the move before it leads nowhere.
         s.move_to({0.2, on_row(h, 20)});
         s.draw_shape({}, false, {0.0, 0.3, std::nullopt}, "curve");
         // With no current point, cairo takes the first line_to as a move, so only the line from
         // here to the next point is drawn.
         s.line_to({3.3, on_row(h, 200)});
         s.line_to({0.4, on_row(h, 460)});
       }},
      {"text across the band edges", 3.5, 4.8,
       [&](DrawingSurface& s, double h) {
         // At 24 points the font is 33 pixels high, so letters on a baseline at row 40 reach
         // across row 16 or 32. The other texts add centred, turned and end-anchored placing,
         // which must not depend on the band.
         s.draw_text({0.2, on_row(h, 40)}, "Pinus sylvestris", {24, 0, TextAnchor::start, false}, "name");
         s.draw_text({1.75, on_row(h, 96.5)}, "Alnus glutinosa", {18, 0, TextAnchor::middle, true}, "name");
         s.draw_text({1.0, on_row(h, 470)}, "Depth (cm)", {20, 90, TextAnchor::end, false}, "axis");
         s.draw_text({2.5, on_row(h, 200)}, "Betula", {30, -35, TextAnchor::start, false}, "name");
       }},
      {"a page one row high", 3.5, 0.01,
       [&](DrawingSurface& s, double h) {
         // Half of 0.01 inch is the middle of the only row.
         s.move_to({0.1, h / 2});
         s.line_to({3.0, h / 2});
       }},
      {"a page of fewer rows than bands", 0.4, 0.05,
       [&](DrawingSurface& s, double h) {
         // Five rows for up to 15 threads: there cannot be a row for each.
         s.move_to({0.05, 0});
         s.line_to({0.35, h});
         s.draw_text({0.0, 0.01}, "Ab", {6, 0, TextAnchor::start, false}, "name");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OnePageSurface reference(kDpi, kPen);
    reference.begin_page(c.width, c.height);
    c.draw(reference, c.height);
    reference.end_page();
    int inked = 0;
    for (int y = 0; y < reference.height(); ++y)
      for (int x = 0; x < reference.width(); ++x) inked += reference.coverage(x, y) > 0 ? 1 : 0;
    // Two blank pages would agree without proving anything.
    ASSERT_GT(inked, 0) << "the case draws nothing";
    std::string on_one_thread;
    // 1 has to come first: its file is kept and the other thread counts are compared with it.
    for (unsigned threads : {1u, 2u, 5u, 15u}) {
      SCOPED_TRACE(std::to_string(threads) + " threads");
      CairoSurface surface({CairoFormat::kPng, kDpi, kPen, threads});
      surface.begin_page(c.width, c.height);
      c.draw(surface, c.height);
      surface.end_page();
      // The bytes are taken after end_page, once the page is complete.
      if (threads == 1) on_one_thread = surface.bytes();
      EXPECT_EQ(surface.bytes(), on_one_thread) << "another file than on one thread";
      const DecodedPng png = decode(surface.bytes());
      // Must hold before the loop below, which walks the reference's size but indexes the decoded
      // pixels.
      ASSERT_EQ(png.width, static_cast<png_uint_32>(reference.width()));
      ASSERT_EQ(png.height, static_cast<png_uint_32>(reference.height()));
      int wrong = 0;
      for (int y = 0; y < reference.height(); ++y)
        for (int x = 0; x < reference.width(); ++x) {
          const unsigned char grey = png.grey[static_cast<std::size_t>(y) * png.width + x];
          // No tolerance is given, not even one step of grey at the seams between bands.
          if (grey != 255 - reference.coverage(x, y) && ++wrong <= 5)
            ADD_FAILURE() << "pixel " << x << "," << y << ": grey " << int{grey} << " where one surface has coverage "
                          << int{reference.coverage(x, y)};
        }
      EXPECT_EQ(wrong, 0);
    }
  }
}

}  // namespace
}  // namespace cmnview
