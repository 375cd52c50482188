#pragma once
// The centred marker symbols of the code form of SYMBOL and of LINE's markers.

#include <vector>

#include "viewer/stroke_font.h"

namespace cmnview {

// The strokes of marker `code` (0 to 13) for a symbol `size` high, centred
// on (0, 0): 0 square, 1 circle, 2 triangle, 3 plus, 4 cross, 5 diamond,
// 6 arrow up, 7 cross closed at the top, 8 Z, 9 Y, 10 square with a cross,
// 11 asterisk, 12 hourglass, 13 vertical bar. Other codes have no strokes.
std::vector<Stroke> marker_strokes(int code, double size);

}  // namespace cmnview
