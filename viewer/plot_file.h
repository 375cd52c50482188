#pragma once
// A plot file read into a list of commands: one line per command, a LINE
// followed by one line per point, every number a printed field (" .25 ",
// "-2 ", " 1.234568E+07 "). Lines may end with CR LF or LF; the data ends at
// the end mark 1A or the end of the bytes, whichever comes first.

#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/plot_format.h"

namespace cmnview {

struct Point {
  double x = 0;
  double y = 0;
  bool operator==(const Point&) const = default;
};

// Page size in inches; the first command of every plot file.
struct PlotsCommand {
  double width = 0;
  double height = 0;
  bool operator==(const PlotsCommand&) const = default;
};

using cmn::kPenDraw;
using cmn::kPenDrawNewOrigin;
using cmn::kPenEnd;
using cmn::kPenMove;
using cmn::kPenMoveNewOrigin;

struct PlotCommand {
  Point point;
  int pen_code = 0;
  bool operator==(const PlotCommand&) const = default;
};

struct SymbolTextCommand {
  Point start;
  double height = 0;
  double angle = 0;  // degrees, counter-clockwise from the x axis
  std::string text;  // everything after the angle's comma, blanks kept
  bool operator==(const SymbolTextCommand&) const = default;
};

inline constexpr int kFirstSymbolCode = 0;
inline constexpr int kLastSymbolCode = 13;

struct SymbolCodeCommand {
  Point centre;
  double height = 0;
  int symbol_code = 0;
  double angle = 0;
  bool operator==(const SymbolCodeCommand&) const = default;
};

struct NumberCommand {
  Point start;
  double height = 0;
  double value = 0;
  double angle = 0;
  int decimals = 0;
  bool operator==(const NumberCommand&) const = default;
};

struct LineCommand {
  int line_option = 0;  // 0 line only; n > 0 line and a marker every n points; n < 0 markers only
  int symbol_code = 0;
  double height = 0;  // marker size
  std::vector<Point> points;
  bool operator==(const LineCommand&) const = default;
};

struct FactorCommand {
  double factor = 1;
  bool operator==(const FactorCommand&) const = default;
};

using Command = std::variant<PlotsCommand, PlotCommand, SymbolTextCommand, SymbolCodeCommand, NumberCommand,
                             LineCommand, FactorCommand>;

struct NumberedCommand {
  int line = 0;  // where the command's first line stands, counted from 1
  Command command;
};

struct PlotFile {
  std::string file_name;                  // as the messages name it
  std::vector<NumberedCommand> commands;  // starts with PLOTS; ends with PLOT 999 when `closed`
  bool closed = false;
  std::vector<std::string> warnings;  // complete "file:line: warning: ..." texts
};

// A line that cannot be read; what() is "file:line: message".
class PlotFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr char kEndMark = cmn::kPlotEndOfFileMark;
// A page beyond this is no plot file of ours and would overflow plotter units.
inline constexpr double kLargestPageInches = 10000;
// Four times the longest text the plot builder writes (255 characters); a
// longer one is no label but a damaged or hostile file, and its strokes would
// fill the memory.
inline constexpr std::size_t kLongestText = 1024;
// Commands and LINE points together; the largest strip plot has some 7000.
// Each costs up to 80 bytes once read, so this bounds the memory of a file of
// nothing but pen moves, which draws nothing at all.
inline constexpr std::size_t kMostCommandsAndPoints = 1'000'000;

// Throws PlotFileError for the first line that cannot be read.
PlotFile parse_plot_file(std::string_view bytes, std::string_view file_name);

}  // namespace cmnview
