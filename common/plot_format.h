#pragma once
// The plot file: a text file of plotter commands, one a line. A line starts
// with the command's keyword and a comma; its fields follow, each separated
// from the next by a comma. A LINE command is followed by one line per point.
// Every line ends with CR LF, and one end-of-file mark follows the last line.
// cmnplot's plot writer writes these facts and cmnview's reader reads them.

#include <cstdint>
#include <string_view>

namespace cmn {

// The codes by which the drawing code asks for a command.
enum class PlotCommandCode : std::int16_t {
  kPlots = 1,  // page size; the first command of every file
  kPlot = 2,   // a pen movement to a point
  kSymbol = 3,
  kNumber = 4,
  kLine = 5,
  kFactor = 6,
};
inline constexpr int kFirstPlotCommandCode = 1;
inline constexpr int kLastPlotCommandCode = 6;

// The keyword that begins the command's first line, without its comma.
constexpr std::string_view plot_command_keyword(PlotCommandCode code) {
  switch (code) {
    case PlotCommandCode::kPlots: return "PLOTS";
    case PlotCommandCode::kPlot: return "PLOT";
    case PlotCommandCode::kSymbol: return "SYMBOL";
    case PlotCommandCode::kNumber: return "NUMBER";
    case PlotCommandCode::kLine: return "LINE";
    case PlotCommandCode::kFactor: return "FACTOR";
  }
  return {};
}

inline constexpr char kPlotFieldSeparator = ',';
inline constexpr std::string_view kPlotLineEnd = "\r\n";
// Ends the data: a reader takes nothing after it.
inline constexpr char kPlotEndOfFileMark = '\x1A';

// The pen codes of PLOT.
inline constexpr std::int16_t kPenDraw = 2;            // a stroke from the current point
inline constexpr std::int16_t kPenMove = 3;            // to the point without drawing
inline constexpr std::int16_t kPenDrawNewOrigin = -2;  // as 2, then the point becomes the origin
inline constexpr std::int16_t kPenMoveNewOrigin = -3;  // as 3, then the point becomes the origin
inline constexpr std::int16_t kPenEnd = 999;           // the closing command; nothing follows it

}  // namespace cmn
