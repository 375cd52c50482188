#pragma once
// Draws the commands of a plot file with a pen on a drawing surface, as the
// plotter would: PLOT moves and draws (pens -2 and -3 then take the point as
// the new origin), texts and markers as strokes, LINE as a polyline, FACTOR
// scaling everything after it. Strokes are clipped to the page.

#include <string>

#include "viewer/drawing_surface.h"
#include "viewer/plot_file.h"
#include "viewer/stroke_font.h"

namespace cmnview {

// Some seventy times what the largest strip plot draws (13500 strokes);
// each stroke costs some 30 bytes of SVG and more inside cairo, so this
// bounds the memory of any drawing to some hundreds of megabytes.
inline constexpr std::size_t kMostStrokes = 1'000'000;

// Throws PlotFileError "file:line: message" at the command whose strokes
// pass kMostStrokes, and RunStopped on a stop request.
void render_plot(const PlotFile& plot, const StrokeFont& font, DrawingSurface& surface);

// The text NUMBER writes: `decimals` places after the point when positive;
// 0 the whole number and a point; -1 the whole number alone; -n below that
// the whole number with its last n-1 digits rounded to zeros.
std::string number_label(double value, int decimals);

}  // namespace cmnview
