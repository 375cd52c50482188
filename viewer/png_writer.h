#pragma once
// The PNG of a pen drawing: 8-bit grey, ink black on white paper. A third of
// the data of colour pixels and a compression made for line art keep a large
// page fast.

#include <string>

namespace cmnview {

// `ink` holds `height` rows of `width` coverage bytes (0 paper, 255 full ink)
// that start `stride` bytes apart. The rows are compressed in bands on up to
// `threads` threads; the file is the same whatever their number. Throws
// std::runtime_error when the memory runs out or the image is too large for
// one PNG.
std::string encode_ink_png(const unsigned char* ink, int width, int height, int stride, double dpi,
                           unsigned threads = 1);

}  // namespace cmnview
