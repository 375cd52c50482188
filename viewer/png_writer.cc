#include "viewer/png_writer.h"

#include <png.h>

#include <cmath>
#include <new>
#include <stdexcept>
#include <vector>

namespace cmnview {
namespace {

constexpr double kInchesPerMetre = 1 / 0.0254;
// Level 3 compresses a line drawing nearly as well as the default at a fraction of its time.
constexpr int kCompressionLevel = 3;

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

// Kept free of objects with destructors: libpng leaves it by longjmp on failure.
bool write_rows(png_structp png, png_infop info, png_bytep* rows, int width, int height, double dpi) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  const auto per_metre = static_cast<png_uint_32>(std::lround(dpi * kInchesPerMetre));
  png_set_pHYs(png, info, per_metre, per_metre, PNG_RESOLUTION_METER);
  png_set_compression_level(png, kCompressionLevel);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, info);
  return true;
}

}  // namespace

std::string encode_ink_png(const unsigned char* ink, int width, int height, int stride, double dpi) {
  std::vector<unsigned char> grey(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  std::vector<png_bytep> rows(static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    unsigned char* row = grey.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    const unsigned char* coverage = ink + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
    for (int x = 0; x < width; ++x) row[x] = static_cast<unsigned char>(255 - coverage[x]);
    rows[static_cast<std::size_t>(y)] = row;
  }

  PngOutput out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quiet_error, quiet_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    throw std::runtime_error("libpng could not start a PNG");
  }
  png_set_write_fn(png, &out, append, flush);
  const bool written = write_rows(png, info, rows.data(), width, height, dpi);
  png_destroy_write_struct(&png, &info);
  if (!written) {
    throw std::runtime_error(out.out_of_memory ? "out of memory for the PNG" : "libpng failed to write the PNG");
  }
  return std::move(out.bytes);
}

}  // namespace cmnview
