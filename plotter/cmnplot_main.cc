// cmnplot: communications file -> plot file, driven by the console dialogue.

#include "plotter/cmnplot_main.h"

#include <unistd.h>

#include <iostream>
#include <string_view>

#include "common/program.h"
#include "plotter/cmnplot_run.h"
#include "plotter/line_input.h"
#include "plotter/screen.h"

namespace {

constexpr std::string_view kUsage =
    "Usage: cmnplot\n"
    "Draws a communications file as a plot file of plotter commands.\n"
    "It asks, one line each, for the communications file, the strat file (an\n"
    "empty line for none), the plot file, and the plotting area as XPAGE,YPAGE\n"
    "in inches; answers may be piped in.\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "The manual: man cmnplot\n";

}  // namespace

int cmnplot_main(int argc, char** argv) {
  // Only a lone --help or --version is an option; every other command line is
  // ignored as it always was.
  if (const auto answered = cmn::answer_lone_option(argc, argv, "cmnplot", kUsage, std::cout, cmnplot::kExitFailed)) {
    return *answered;
  }
  // A closed console must not kill the run before it closes its files, nor a
  // file-size limit cut the plot file without a message.
  cmn::set_up_process();
  cmnplot::TerminalScreen screen(STDOUT_FILENO, isatty(STDIN_FILENO) == 1);
  cmnplot::FdLineInput input(STDIN_FILENO);
  return cmnplot::run_cmnplot(screen, input);
}
