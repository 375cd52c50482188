// cmnplot: communications file -> plot file, driven by the console dialogue.

#include <unistd.h>

#include <csignal>

#include "cmnplot_run.h"
#include "line_input.h"
#include "screen.h"

int main() {
  // A closed console must not kill the run before it closes its files.
  std::signal(SIGPIPE, SIG_IGN);
  // A file-size limit must show as a full disk, whose report says so.
  std::signal(SIGXFSZ, SIG_IGN);
  cmnplot::install_break_handler();
  cmnplot::TerminalScreen screen(STDOUT_FILENO, isatty(STDIN_FILENO) == 1);
  cmnplot::FdLineInput input(STDIN_FILENO);
  return cmnplot::run_cmnplot(screen, input);
}
