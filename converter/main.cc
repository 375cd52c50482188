/*
 * Answers a lone --help or --version itself. Otherwise it joins the arguments into one command
 * line, installs the stop handlers, sets up the console on standard input and output, and returns
 * the result of run_conversion as the exit code.
 */
#include <unistd.h>

#include <iostream>
#include <string>
#include <string_view>

#include "common/console_output.h"
#include "common/stop_signals.h"
#include "converter/conversion.h"

namespace {

constexpr std::string_view kUsage =
    "Usage: cmnmake [WORD]...\n"
    "Converts a TESSARA data set into a communications file for cmnplot.\n"
    "\n"
    "It asks for two names, one answer a line on standard input:\n"
    "  ENTER NAME OF TESSARA INPUT FILE:           the data set to read\n"
    "  ENTER A NAME FOR THE COMMUNICATIONS FILE:   the file to write\n"
    "A blank answer takes the next WORD of the command line (words are\n"
    "separated by blanks or commas), or asks UNIT 10? or UNIT 11? for one.\n"
    "\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "The manual: man cmnmake\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--help") {
    std::cout << kUsage;
    // Flushing here brings a failed write to light while the exit code can still tell of it.
    return std::cout.flush() ? cmnmake::kExitNormal : cmnmake::kExitFileError;
  }
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    std::cout << "cmnmake " CMN_VERSION "\n";
    return std::cout.flush() ? cmnmake::kExitNormal : cmnmake::kExitFileError;
  }
  std::ios::sync_with_stdio(false);
  std::string command_line;
  // Joined with blanks, the arguments lose their borders: an argument that holds a blank or comma
  // later yields several words.
  for (int i = 1; i < argc; ++i) {
    if (i > 1) command_line += ' ';
    command_line += argv[i];
  }
  cmn::install_stop_handlers();
  cmn::ConsoleOutput output(STDOUT_FILENO);
  std::ostream out(&output);
  cmnmake::Console console(STDIN_FILENO, out, isatty(STDOUT_FILENO) != 0);
  return cmnmake::run_conversion(console, command_line);
}
