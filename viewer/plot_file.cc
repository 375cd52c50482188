/*
 * Turns the bytes of a plot file into a PlotFile, or throws PlotFileError at the first line it
 * cannot read. The bytes are first cut at the end mark and at an unended last line, then handed
 * out line by line by one LineSource, which the main loop and the LINE reader share, so that
 * points and commands are taken in file order. For each command a CommandReader carries the file
 * name and line number into the messages, while the read_ functions turn the fields after the
 * keyword into a command. PLOTS must come first and only once, and PLOT 999 ends the reading.
 * Fields are views into the caller's bytes until a command is stored; the result holds copies and
 * does not depend on those bytes.
 */
#include "viewer/plot_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <system_error>

#include "common/number_scan.h"

namespace cmnview {
namespace {

// Beyond every single-precision value a writer can print, so the arithmetic of
// origins and factors stays finite.
constexpr double kLargestNumber = 1e39;
constexpr std::size_t kShownChars = 40;

// The line feed is absent because LineSource has already split at it. The carriage return counts
// as blank, so lines ending in CR LF need no handling of their own in numeric fields.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// The result is a view into the same storage as `s`, which command_start needs: it subtracts the
// two data pointers to find how many blanks were dropped in front.
std::string_view trim(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

// A piece of the input fit for a message: control bytes shown as '?', long texts cut.
std::string shown(std::string_view s) {
  std::string out;
  for (char c : s.substr(0, kShownChars)) {
    // Where char is signed, a byte from 0x80 up would be negative and pass the test for control
    // bytes; as unsigned it is kept as it stands.
    unsigned char u = static_cast<unsigned char>(c);
    out += (u < 0x20 || u == 0x7f) ? '?' : c;
  }
  if (s.size() > kShownChars) out += "...";
  return out;
}

// to_chars without a precision writes the shortest text that reads back as the same double, which
// fits well within 64 characters, so the error code is not looked at.
std::string number_text(double v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// Accepts the printed forms of reals and integers and what other writers use:
// the shared number rule with E or e for the exponent, blanks around it and
// nothing else in the field.
std::optional<double> read_number(std::string_view field) {
  // A field is refused if it has no digits (an empty one too), if its exponent has none ("1E"), or
  // if anything is left after the number ("1 2").
  static constexpr cmn::NumberSyntax kSyntax{"", "Ee"};
  const std::string_view s = trim(field);
  const cmn::ScannedNumber n = cmn::scan_number(s, kSyntax);
  if (!n.has_digits || (n.has_exponent && !n.exponent_has_digits) || n.end != s.size()) return std::nullopt;
  // Too large even for a double: refused by the caller as too large.
  return cmn::nearest_double(n).value_or(n.negative ? -HUGE_VAL : HUGE_VAL);
}

// The last field takes whatever remains, commas included: "a,b,c" with `at_most` 2 gives "a" and
// "b,c". There is always at least one field, an empty one for empty input, so callers may use the
// first without a check. A limit of size_t(-1) splits at every comma.
std::vector<std::string_view> split_fields(std::string_view s, std::size_t at_most) {
  std::vector<std::string_view> fields;
  while (fields.size() + 1 < at_most) {
    const std::size_t comma = s.find(cmn::kPlotFieldSeparator);
    if (comma == std::string_view::npos) break;
    fields.push_back(s.substr(0, comma));
    s.remove_prefix(comma + 1);
  }
  fields.push_back(s);
  return fields;
}

struct Line {
  int number = 0;
  std::string_view text;  // without its line end
};

// Blank lines are skipped but still counted, so the numbers match what an editor shows.
class LineSource {
 public:
  explicit LineSource(std::string_view data) : data_(data) {}

  // The next line that holds more than blanks.
  std::optional<Line> next() {
    while (pos_ < data_.size()) {
      const std::size_t end = data_.find('\n', pos_);
      const std::size_t stop = end == std::string_view::npos ? data_.size() : end;
      Line line{++number_, data_.substr(pos_, stop - pos_)};
      pos_ = end == std::string_view::npos ? data_.size() : end + 1;
      if (!trim(line.text).empty()) return line;
    }
    return std::nullopt;
  }

  // After next() has returned nothing this is the number of lines in the data, blank ones
  // included, and 0 if the data is empty.
  int last_line_number() const { return number_; }

 private:
  std::string_view data_;
  std::size_t pos_ = 0;
  int number_ = 0;
};

// Holds views of the file name and the line, so both must outlive it; fail() copies what it needs
// into the exception.
class CommandReader {
 public:
  CommandReader(std::string_view file_name, Line line) : file_name_(file_name), line_(line) {}

  [[noreturn]] void fail(const std::string& message) const {
    throw PlotFileError(std::string(file_name_) + ":" + std::to_string(line_.number) + ": " + message);
  }

  double real(std::string_view keyword, std::string_view field, std::string_view what) const {
    std::optional<double> v = read_number(field);
    if (!v) {
      fail(std::string(keyword) + ": the " + std::string(what) + " '" + shown(trim(field)) + "' is not a number");
    }
    // Written as a negated "less than" so that the infinity read_number gives for an overflowing
    // field is refused here, as a NaN would be.
    if (!(std::fabs(*v) < kLargestNumber)) {
      fail(std::string(keyword) + ": the " + std::string(what) + " '" + shown(trim(field)) + "' is too large");
    }
    return *v;
  }

  int integer(std::string_view keyword, std::string_view field, std::string_view what) const {
    const double v = real(keyword, field, what);
    // The test is on the value and not on the spelling: "3.0" and "1E2" are whole numbers, "2.5"
    // is not. The bound has to be checked before the cast, because converting a double outside the
    // range of int is undefined.
    if (v != std::trunc(v) || std::fabs(v) > 2147483647.0) {
      fail(std::string(keyword) + ": the " + std::string(what) + " '" + shown(trim(field)) + "' is not a whole number");
    }
    return static_cast<int>(v);
  }

  std::vector<std::string_view> fields(std::string_view keyword, std::string_view rest,
                                       std::initializer_list<std::string_view> names) const {
    std::vector<std::string_view> f = split_fields(rest, static_cast<std::size_t>(-1));
    // The count must match exactly, so a comma too many is an error as well: "1,2,3," has four
    // fields, the last one empty.
    if (f.size() != names.size()) {
      std::string list;
      for (std::string_view n : names) list += (list.empty() ? "" : ", ") + std::string(n);
      fail(std::string(keyword) + " needs " + std::to_string(names.size()) + " fields (" + list + "), found " +
           std::to_string(f.size()));
    }
    return f;
  }

  int line_number() const { return line_.number; }

 private:
  std::string_view file_name_;
  Line line_;
};

using Keyword = cmn::PlotCommandCode;

// Keywords are read in either case.
std::optional<Keyword> keyword_of(std::string_view word) {
  std::string upper;
  // Only ASCII letters are changed, whatever the locale.
  for (char c : word) upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  for (int code = cmn::kFirstPlotCommandCode; code <= cmn::kLastPlotCommandCode; ++code) {
    const auto keyword = static_cast<Keyword>(code);
    if (upper == cmn::plot_command_keyword(keyword)) return keyword;
  }
  return std::nullopt;
}

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

void check_symbol_code(const CommandReader& reader, std::string_view keyword, int code) {
  if (code < kFirstSymbolCode || code > kLastSymbolCode) {
    reader.fail(std::string(keyword) + ": symbol code " + std::to_string(code) + " is outside " +
                std::to_string(kFirstSymbolCode) + " to " + std::to_string(kLastSymbolCode));
  }
}

// SYMBOL has two forms, told apart by the sign of the count: 0 or more is followed by a text, a
// negative count by a symbol code. The count is therefore split off alone first, and the rest is
// split again once the form is known. Only its sign is used; it is neither stored nor compared
// with the text's length.
Command read_symbol(const CommandReader& r, std::string_view rest) {
  const std::vector<std::string_view> first = split_fields(rest, 2);
  const int count = r.integer("SYMBOL", first[0], "count");
  if (count >= 0) {
    // The text is the rest of the line: it may hold commas or be empty.
    std::vector<std::string_view> f = split_fields(rest, 6);
    // With the limit of 6, "4,1,2,.5,0,A,B" gives the text "A,B". Fewer than 6 means that even the
    // comma before the text is missing; an empty text after that comma is accepted.
    if (f.size() != 6) {
      r.fail("SYMBOL needs count, x, y, height, angle and then its text, found " + std::to_string(f.size()) +
             " fields");
    }
    SymbolTextCommand c;
    c.start = {r.real("SYMBOL", f[1], "x"), r.real("SYMBOL", f[2], "y")};
    c.height = r.real("SYMBOL", f[3], "height");
    c.angle = r.real("SYMBOL", f[4], "angle");
    std::string_view text = f[5];
    // Only the carriage return of a CR LF line end goes; trim would also take blanks that belong
    // to the text.
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    if (text.size() > kLongestText) {
      r.fail("SYMBOL: the text of " + std::to_string(text.size()) + " characters is longer than the " +
             std::to_string(kLongestText) + " cmnview draws");
    }
    c.text = std::string(text);
    return c;
  }
  std::vector<std::string_view> f = r.fields("SYMBOL", rest, {"count", "x", "y", "height", "symbol code", "angle"});
  SymbolCodeCommand c;
  c.centre = {r.real("SYMBOL", f[1], "x"), r.real("SYMBOL", f[2], "y")};
  c.height = r.real("SYMBOL", f[3], "height");
  c.symbol_code = r.integer("SYMBOL", f[4], "symbol code");
  check_symbol_code(r, "SYMBOL", c.symbol_code);
  c.angle = r.real("SYMBOL", f[5], "angle");
  return c;
}

// Counts the commands and points read, each held in memory until drawn.
class ItemBudget {
 public:
  void take(const CommandReader& r) {
    // Counted before the comparison, so exactly kMostCommandsAndPoints items pass and the next one
    // fails, at the line of the reader given.
    if (++taken_ > kMostCommandsAndPoints) {
      r.fail("more than " + std::to_string(kMostCommandsAndPoints) + " commands and points, the most cmnview reads");
    }
  }

 private:
  std::size_t taken_ = 0;
};

// Takes the point lines from the same `lines` as the main loop, which thus goes on with the
// command after the last point. A count of 0 or less takes no lines.
LineCommand read_line(const CommandReader& r, std::string_view rest, LineSource& lines, std::string_view file_name,
                      ItemBudget& budget) {
  std::vector<std::string_view> f = r.fields("LINE", rest, {"point count", "option", "symbol code", "height"});
  const int count = r.integer("LINE", f[0], "point count");
  LineCommand c;
  c.line_option = r.integer("LINE", f[1], "option");
  c.symbol_code = r.integer("LINE", f[2], "symbol code");
  c.height = r.real("LINE", f[3], "height");
  // With option 0 no markers are drawn, so the symbol code may then be any whole number.
  if (c.line_option != 0) check_symbol_code(r, "LINE", c.symbol_code);
  for (int i = 1; i <= count; ++i) {
    std::optional<Line> point_line = lines.next();
    if (!point_line) {
      r.fail("the file ends after " + std::to_string(i - 1) + " of the " + std::to_string(count) +
             " points of this LINE");
    }
    // A reader of its own makes an error in a point name the point's line, while `r` still names
    // the LINE command's.
    CommandReader p(file_name, *point_line);
    // Points are charged as they are read and no room is reserved from the stated count, so a huge
    // count in a short file costs no memory.
    budget.take(p);
    std::vector<std::string_view> xy = split_fields(point_line->text, static_cast<std::size_t>(-1));
    // Any unreadable point gets one message showing the whole line. The real() calls below read
    // the numbers again to apply the size limit.
    if (xy.size() != 2 || !read_number(xy[0]) || !read_number(xy[1])) {
      p.fail("point " + std::to_string(i) + " of the " + std::to_string(count) + " of the LINE at line " +
             std::to_string(r.line_number()) + " must be 'x , y', found '" + shown(trim(point_line->text)) + "'");
    }
    c.points.push_back({p.real("LINE", xy[0], "x"), p.real("LINE", xy[1], "y")});
  }
  return c;
}

// What the commands are read from: the bytes before the end mark, less a last
// line that has no line end, which `cut_warning` then reports.
struct CommandText {
  std::string_view data;
  std::string cut_warning;
};

CommandText command_text(std::string_view bytes, std::string_view file_name) {
  const std::size_t mark = bytes.find(kEndMark);
  // Whatever follows the end mark is padding of the last record, never data.
  CommandText text{mark == std::string_view::npos ? bytes : bytes.substr(0, mark), {}};
  // A writer ends every line, so a last line without its end was cut short
  // (a full disk): drawn, it would show a cut label or a wrong point as if whole.
  const std::size_t last_end = text.data.rfind('\n');
  const std::string_view cut = text.data.substr(last_end == std::string_view::npos ? 0 : last_end + 1);
  // A remainder of blanks alone loses nothing and is skipped by LineSource, so it stays without a
  // warning.
  if (!trim(cut).empty()) {
    const auto cut_line = std::count(text.data.begin(), text.data.end(), '\n') + 1;
    text.cut_warning = std::string(file_name) + ":" + std::to_string(cut_line) + ": warning: the last line '" +
                       shown(trim(cut)) + "' has no line end; it is left out";
    text.data.remove_suffix(cut.size());
  }
  return text;
}

// A command line's keyword, and its fields after the comma that must follow it.
struct CommandStart {
  Keyword keyword;
  std::string_view name;  // the keyword as written
  std::string_view rest;
};

CommandStart command_start(const CommandReader& r, const Line& line) {
  const std::string_view text = trim(line.text);
  std::size_t n = 0;
  while (n < text.size() && is_letter(text[n])) ++n;
  const std::optional<Keyword> keyword = keyword_of(text.substr(0, n));
  if (!keyword) r.fail("expected a command (PLOTS, PLOT, SYMBOL, NUMBER, LINE or FACTOR), found '" + shown(text) + "'");
  const std::string_view name = text.substr(0, n);
  // Taken from the untrimmed line so that blanks at the end of a SYMBOL text survive. For "  plot
  // ,1,2,3" the trimmed text starts at 2 and the keyword has 4 letters, so `rest` is " ,1,2,3"
  // from position 6.
  std::string_view rest = line.text.substr(static_cast<std::size_t>(text.data() - line.text.data()) + n);
  const std::string_view before_comma = rest.substr(0, rest.find(cmn::kPlotFieldSeparator));
  // Only blanks may stand between keyword and comma. This also refuses words that merely begin
  // with a keyword, such as "PLOT2,".
  if (rest.find(cmn::kPlotFieldSeparator) == std::string_view::npos || !trim(before_comma).empty()) {
    r.fail("expected ',' after " + std::string(name));
  }
  rest.remove_prefix(rest.find(cmn::kPlotFieldSeparator) + 1);
  return {*keyword, name, rest};
}

PlotsCommand read_plots(const CommandReader& r, std::string_view rest) {
  std::vector<std::string_view> f = r.fields("PLOTS", rest, {"width", "height"});
  PlotsCommand c{r.real("PLOTS", f[0], "width"), r.real("PLOTS", f[1], "height")};
  for (double side : {c.width, c.height}) {
    if (!(side > 0 && side <= kLargestPageInches)) {
      r.fail("PLOTS: the page size " + number_text(c.width) + " by " + number_text(c.height) +
             " inches is not above 0 and at most " + number_text(kLargestPageInches));
    }
  }
  return c;
}

PlotCommand read_plot(const CommandReader& r, std::string_view rest) {
  std::vector<std::string_view> f = r.fields("PLOT", rest, {"x", "y", "pen code"});
  PlotCommand c{{r.real("PLOT", f[0], "x"), r.real("PLOT", f[1], "y")}, r.integer("PLOT", f[2], "pen code")};
  if (c.pen_code != kPenDraw && c.pen_code != kPenMove && c.pen_code != kPenDrawNewOrigin &&
      c.pen_code != kPenMoveNewOrigin && c.pen_code != kPenEnd) {
    r.fail("PLOT: pen code " + std::to_string(c.pen_code) + " is none of 2, 3, -2, -3, 999");
  }
  return c;
}

NumberCommand read_number_command(const CommandReader& r, std::string_view rest) {
  std::vector<std::string_view> f = r.fields("NUMBER", rest, {"x", "y", "height", "value", "angle", "decimals"});
  NumberCommand c;
  c.start = {r.real("NUMBER", f[0], "x"), r.real("NUMBER", f[1], "y")};
  c.height = r.real("NUMBER", f[2], "height");
  c.value = r.real("NUMBER", f[3], "value");
  c.angle = r.real("NUMBER", f[4], "angle");
  c.decimals = r.integer("NUMBER", f[5], "decimals");
  return c;
}

FactorCommand read_factor(const CommandReader& r, std::string_view rest) {
  std::vector<std::string_view> f = r.fields("FACTOR", rest, {"factor"});
  FactorCommand c{r.real("FACTOR", f[0], "factor")};
  // Zero is refused along with negative factors.
  if (!(c.factor > 0)) r.fail("FACTOR: the factor " + number_text(c.factor) + " is not above 0");
  return c;
}

}  // namespace

PlotFile parse_plot_file(std::string_view bytes, std::string_view file_name) {
  const CommandText text = command_text(bytes, file_name);
  LineSource lines(text.data);
  PlotFile plot;
  plot.file_name = std::string(file_name);
  // 0 means that PLOTS has not been seen, which works because lines are counted from 1.
  int plots_line = 0;

  ItemBudget budget;
  while (std::optional<Line> line = lines.next()) {
    CommandReader r(file_name, *line);
    budget.take(r);
    const CommandStart start = command_start(r, *line);
    if (start.keyword == Keyword::kPlots) {
      if (plots_line != 0) r.fail("PLOTS given a second time (first at line " + std::to_string(plots_line) + ")");
      plot.commands.push_back({line->number, read_plots(r, start.rest)});
      plots_line = line->number;
      continue;
    }
    if (plots_line == 0)
      r.fail("the plot file must start with PLOTS (the page size), found " + std::string(start.name));

    switch (start.keyword) {
      // Never reached, as PLOTS is handled above; it is there so that the switch names each
      // keyword.
      case Keyword::kPlots: break;
      case Keyword::kPlot: plot.commands.push_back({line->number, read_plot(r, start.rest)}); break;
      case Keyword::kSymbol: plot.commands.push_back({line->number, read_symbol(r, start.rest)}); break;
      case Keyword::kNumber: plot.commands.push_back({line->number, read_number_command(r, start.rest)}); break;
      case Keyword::kLine:
        plot.commands.push_back({line->number, read_line(r, start.rest, lines, file_name, budget)});
        break;
      case Keyword::kFactor: plot.commands.push_back({line->number, read_factor(r, start.rest)}); break;
    }

    // Each case that can be reached has just added a command, so back() is the one read in this
    // round.
    const auto* p = std::get_if<PlotCommand>(&plot.commands.back().command);
    if (p && p->pen_code == kPenEnd) {
      plot.closed = true;
      // Looks only for one more line that is not blank and does not parse it, so unreadable text
      // after PLOT 999 gives a warning and not an error.
      if (std::optional<Line> after = lines.next()) {
        plot.warnings.push_back(std::string(file_name) + ":" + std::to_string(after->number) +
                                ": warning: the plot ended with PLOT 999 at line " + std::to_string(line->number) +
                                "; what follows is not drawn");
      }
      break;
    }
  }

  if (plots_line == 0) {
    throw PlotFileError(std::string(file_name) + ":" + std::to_string(std::max(1, lines.last_line_number())) +
                        ": no plot commands in this file");
  }
  if (!text.cut_warning.empty()) plot.warnings.push_back(text.cut_warning);
  if (!plot.closed) {
    plot.warnings.push_back(std::string(file_name) + ":" + std::to_string(lines.last_line_number()) +
                            ": warning: no closing PLOT 999; the plot file may be cut short");
  }
  return plot;
}

}  // namespace cmnview
