/*
 * Runs one conversion from the command line and standard input: a lone option is answered first
 * and ends the run, otherwise the arguments become one line of words for run_conversion, whose
 * result is the exit status.
 */
#include "converter/cmnmake_main.h"

#include <unistd.h>

#include <iostream>
#include <string>
#include <string_view>

#include "common/console_output.h"
#include "common/program.h"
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

int cmnmake_main(int argc, char** argv) {
  if (const auto answered =
          cmn::answer_lone_option(argc, argv, "cmnmake", kUsage, std::cout, cmnmake::kExitFileError)) {
    return *answered;
  }
  cmn::set_up_process();
  // Joining with blanks drops the argument boundaries, so a quoted argument containing a blank
  // counts as two words.
  std::string command_line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) command_line += ' ';
    command_line += argv[i];
  }
  // Declared in this order because the stream uses the buffer and the console uses the stream;
  // destruction runs in reverse.
  cmn::ConsoleOutput output(STDOUT_FILENO);
  std::ostream out(&output);
  cmnmake::Console console(STDIN_FILENO, out, isatty(STDOUT_FILENO) != 0);
  return cmnmake::run_conversion(console, command_line);
}
