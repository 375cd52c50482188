// The PNG, read back by libpng, holds exactly the paper's grey under the ink
// it was given: 255 less the coverage, pixel for pixel, whatever the row
// length and the stride.

#include "viewer/png_writer.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace cmnview {
namespace {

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

struct PngInput {
  const std::string* bytes;
  std::size_t at;
};

void read_bytes(png_structp png, png_bytep data, png_size_t length) {
  auto* in = static_cast<PngInput*>(png_get_io_ptr(png));
  if (in->bytes->size() - in->at < length) png_error(png, "the PNG ends early");
  std::memcpy(data, in->bytes->data() + in->at, length);
  in->at += length;
}

// Kept free of objects with destructors: libpng leaves it by longjmp on failure.
bool read_png(png_structp png, png_infop info, DecodedPng* out) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  png_get_IHDR(png, info, &out->width, &out->height, &out->bit_depth, &out->color_type, &out->interlace, nullptr,
               nullptr);
  png_get_pHYs(png, info, &out->x_per_unit, &out->y_per_unit, &out->unit);
  if (out->bit_depth != 8 || out->color_type != PNG_COLOR_TYPE_GRAY || out->interlace != PNG_INTERLACE_NONE)
    return true;
  out->grey.resize(static_cast<std::size_t>(out->width) * out->height);
  for (png_uint_32 y = 0; y < out->height; ++y)
    png_read_row(png, out->grey.data() + std::size_t{y} * out->width, nullptr);
  png_read_end(png, nullptr);
  return true;
}

DecodedPng decode(const std::string& bytes) {
  DecodedPng decoded;
  PngInput in{&bytes, 0};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    ADD_FAILURE() << "libpng could not start reading";
    return decoded;
  }
  png_set_read_fn(png, &in, read_bytes);
  EXPECT_TRUE(read_png(png, info, &decoded)) << "libpng could not read the PNG";
  png_destroy_read_struct(&png, &info, nullptr);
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

Ink filled(int width, int height, int stride, const std::function<unsigned char(int x, int y)>& coverage) {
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
  cairo_rectangle(cr, 10.5, 10.5, width - 21, height - 21);
  cairo_stroke(cr);
  cairo_move_to(cr, 20, 20);
  for (int i = 1; i < 200; ++i) cairo_line_to(cr, 20 + 0.4 * i * std::cos(i * 0.3) + i, 20 + 0.9 * i);
  cairo_stroke(cr);
  cairo_set_line_width(cr, 3.7);
  cairo_move_to(cr, width - 15.3, 13.1);
  cairo_line_to(cr, 17.9, height - 12.6);
  cairo_stroke(cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  Ink ink = filled(width, height, stride, [&](int x, int y) { return data[static_cast<std::size_t>(y) * stride + x]; });
  cairo_surface_destroy(surface);
  int partly_inked = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const unsigned char coverage = ink.bytes[static_cast<std::size_t>(y) * stride + x];
      partly_inked += coverage > 0 && coverage < 255 ? 1 : 0;
    }
  EXPECT_GT(partly_inked, 1000) << "the drawing lost its antialiased edges";
  return ink;
}

TEST(PngWriterTest, PixelsAreThePaperUnderTheInk) {
  std::mt19937 random(20);
  struct Case {
    const char* name;
    Ink ink;
    double dpi;
  };
  const std::vector<Case> cases = {
      {"a drawing", drawn(333, 217), 100},
      {"every coverage, rows padded", filled(256, 3, 260, [](int x, int) { return static_cast<unsigned char>(x); }),
       300},
      {"noise, a row not a multiple of eight", filled(37, 11, 40, [&](int, int) { return random() & 0xFF; }), 72},
      {"noise, rows of exactly eight", filled(8, 5, 8, [&](int, int) { return random() & 0xFF; }), 150},
      {"one pixel of full ink", filled(1, 1, 4, [](int, int) { return 255; }), 100},
      {"paper only, long rows", filled(4001, 3, 4004, [](int, int) { return 0; }), 100},
      {"ink only", filled(13, 9, 16, [](int, int) { return 255; }), 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DecodedPng png = decode(encode_ink_png(c.ink.bytes.data(), c.ink.width, c.ink.height, c.ink.stride, c.dpi));
    ASSERT_EQ(png.width, static_cast<png_uint_32>(c.ink.width));
    ASSERT_EQ(png.height, static_cast<png_uint_32>(c.ink.height));
    ASSERT_EQ(png.bit_depth, 8);
    ASSERT_EQ(png.color_type, PNG_COLOR_TYPE_GRAY);
    ASSERT_EQ(png.interlace, PNG_INTERLACE_NONE);
    const auto per_metre = static_cast<png_uint_32>(std::lround(c.dpi / 0.0254));
    EXPECT_EQ(png.unit, PNG_RESOLUTION_METER);
    EXPECT_EQ(png.x_per_unit, per_metre);
    EXPECT_EQ(png.y_per_unit, per_metre);
    int wrong = 0;
    for (int y = 0; y < c.ink.height; ++y)
      for (int x = 0; x < c.ink.width; ++x) {
        const unsigned char coverage = c.ink.bytes[static_cast<std::size_t>(y) * c.ink.stride + x];
        const unsigned char grey = png.grey[static_cast<std::size_t>(y) * c.ink.width + x];
        if (grey != 255 - coverage && ++wrong <= 5)
          ADD_FAILURE() << "pixel " << x << "," << y << ": grey " << int{grey} << " under coverage " << int{coverage};
      }
    EXPECT_EQ(wrong, 0);
  }
}

}  // namespace
}  // namespace cmnview
