#include "viewer/png_writer.h"

#include <png.h>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

namespace cmnview {
namespace {

constexpr double kInchesPerMetre = 1 / 0.0254;

struct PngOutput {
  std::string bytes;
  bool out_of_memory = false;
};

void append(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<PngOutput*>(png_get_io_ptr(png));
  try {
    out->bytes.append(reinterpret_cast<const char*>(data), length);
  } catch (const std::bad_alloc&) {
    out->out_of_memory = true;
  }
  if (out->out_of_memory) png_error(png, "out of memory");
}

// The caller reports the failure itself; libpng would print it too.
void quiet_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void quiet_warning(png_structp, png_const_charp) {}

void flush(png_structp) {}

// The grey of paper under `width` coverage bytes, eight at a time.
void paper_row(const unsigned char* coverage, unsigned char* grey, std::size_t width) {
  std::size_t x = 0;
  for (; x + 8 <= width; x += 8) {
    std::uint64_t eight;
    std::memcpy(&eight, coverage + x, sizeof eight);
    eight = ~eight;
    std::memcpy(grey + x, &eight, sizeof eight);
  }
  for (; x < width; ++x) grey[x] = static_cast<unsigned char>(255 - coverage[x]);
}

// Kept free of objects with destructors: libpng leaves it by longjmp on failure.
// `row` holds `width` bytes.
bool write_rows(png_structp png, png_infop info, const unsigned char* ink, int width, int height, int stride,
                double dpi, unsigned char* row) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_GRAY,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  const auto per_metre = static_cast<png_uint_32>(std::lround(dpi * kInchesPerMetre));
  png_set_pHYs(png, info, per_metre, per_metre, PNG_RESOLUTION_METER);
  // A pen drawing is paper crossed by thin strokes: long runs of one grey,
  // which run-length matching finds at a fraction of the cost of a full
  // match search. The rows go unfiltered: on the largest plot, taking each
  // row less the one above made the file 2 % larger and the run 6 % slower,
  // and libpng would otherwise try five filters on every row. (The level
  // does nothing here: run-length matching is the same at every level.)
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_strategy(png, Z_RLE);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    paper_row(ink + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride), row,
              static_cast<std::size_t>(width));
    png_write_row(png, row);
  }
  png_write_end(png, info);
  return true;
}

}  // namespace

std::string encode_ink_png(const unsigned char* ink, int width, int height, int stride, double dpi) {
  std::vector<unsigned char> row(static_cast<std::size_t>(width));
  PngOutput out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quiet_error, quiet_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    throw std::runtime_error("libpng could not start a PNG");
  }
  png_set_write_fn(png, &out, append, flush);
  const bool written = write_rows(png, info, ink, width, height, stride, dpi, row.data());
  png_destroy_write_struct(&png, &info);
  if (!written) {
    throw std::runtime_error(out.out_of_memory ? "out of memory for the PNG" : "libpng failed to write the PNG");
  }
  return std::move(out.bytes);
}

}  // namespace cmnview
