// cmnplot: communications file -> plot file, driven by the console dialogue.

#include <unistd.h>

#include <cstdio>
#include <string_view>

#include "common/stop_signals.h"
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

// Only a lone --help or --version is an option; every other command line is
// ignored as it always was.
bool answered_option(int argc, char** argv) {
  if (argc != 2) return false;
  const std::string_view option = argv[1];
  if (option == "--help") {
    std::fputs(kUsage.data(), stdout);
  } else if (option == "--version") {
    std::fputs("cmnplot " CMN_VERSION "\n", stdout);
  } else {
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (answered_option(argc, argv)) return std::fflush(stdout) == 0 ? cmnplot::kExitDone : cmnplot::kExitFailed;
  // A closed console must not kill the run before it closes its files, nor a
  // file-size limit cut the plot file without a message.
  cmn::install_stop_handlers();
  cmnplot::TerminalScreen screen(STDOUT_FILENO, isatty(STDIN_FILENO) == 1);
  cmnplot::FdLineInput input(STDIN_FILENO);
  return cmnplot::run_cmnplot(screen, input);
}
