#pragma once
// The whole run of cmnplot on a given screen and answer source: dialogue,
// loading, layout, drawing, strata, end. main only wires the console to it.

#include <csignal>

#include "common/exit_status.h"
#include "line_input.h"
#include "screen.h"

namespace cmnplot {

// Exit statuses: only a run that did its job returns 0.
constexpr int kExitDone = cmn::kExitSuccess;
constexpr int kExitFailed = 1;  // a stop, or "ERROR END"
// A break: 128 plus the signal that asked for it; a break scripted in
// memory counts as Ctrl-C.
constexpr int kExitBreak = cmn::exit_status_after_signal(SIGINT);

int run_cmnplot(Screen& screen, LineInput& input);

}  // namespace cmnplot
