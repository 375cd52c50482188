#include <unistd.h>

#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "viewer_run.h"

namespace {

// Ctrl-C: a drawing file is only ever put in place whole, with the signal
// held off meanwhile, so at any moment the handler runs there is nothing to
// undo; the run says so and ends.
void on_interrupt(int) {
  static constexpr char kMessage[] = "cmnview: interrupted\n";
  ssize_t ignored = ::write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
  (void)ignored;
  _exit(130);
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGINT, on_interrupt);
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> args(argv + 1, argv + argc);
  return cmnview::run_cmnview(args, {std::cin, std::cout, std::cerr}, CMNVIEW_FONT_FILE);
}
