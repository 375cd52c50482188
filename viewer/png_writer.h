#pragma once
// The PNG of a pen drawing: 8-bit grey, ink black on white paper. A third of
// the data of colour pixels and a quick compression keep a large page fast.

#include <string>

namespace cmnview {

// `ink` holds `height` rows of `width` coverage bytes (0 paper, 255 full ink)
// that start `stride` bytes apart. Throws std::runtime_error when libpng fails.
std::string encode_ink_png(const unsigned char* ink, int width, int height, int stride, double dpi);

}  // namespace cmnview
