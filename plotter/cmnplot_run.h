#pragma once
// The whole run of cmnplot on a given screen and answer source: dialogue,
// loading, layout, drawing, strata, end. main only wires the console to it.

#include "line_input.h"
#include "screen.h"

namespace cmnplot {

// Exit statuses: only a run that did its job returns 0.
constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;   // a stop, or "ERROR END"
constexpr int kExitBreak = 130;  // a break request, as a shell reports Ctrl-C

int run_cmnplot(Screen& screen, LineInput& input);

}  // namespace cmnplot
