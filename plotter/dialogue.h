#pragma once
// The console questions of cmnplot and the rules by which a typed line
// answers them.

#include <optional>
#include <string>
#include <string_view>

#include "plotter/line_input.h"
#include "plotter/screen.h"
#include "plotter/stop.h"

namespace cmnplot {

constexpr std::string_view kCmnFileQuestion = "INSERT INPUT CMN FILE: ";
constexpr std::string_view kStratFileQuestion = "INSERT STRAT FILE NAME (OR BLANK IF NONE): ";
constexpr std::string_view kPlotFileQuestion = "INSERT PLOT FILE NAME: ";
constexpr std::string_view kPageSizeQuestion = "INSERT XPAGE AND YPAGE IN INCHES (NOT INCL BOUNDARY): ";

// A file name as typed: blanks around it dropped, or the text between double
// quotes. No value when the line does not fit (a comma outside quotes,
// something after the closing quote).
std::optional<std::string> text_answer(std::string_view line);

enum class PageSizeFit { fits, no_fit, overflow };
// Two numbers separated by a comma; blanks inside a number are ignored.
PageSizeFit page_size_answer(std::string_view line, float& x, float& y);

// Ask until a line fits. A break throws BreakRequest; input that ends stops
// the run with "Input past end", since a script that ran out of answers will
// never give one.
std::string ask_text(Screen& screen, LineInput& input, std::string_view question);
void ask_page_size(Screen& screen, LineInput& input, float& x, float& y);

}  // namespace cmnplot
