#include <unistd.h>

#include <iostream>
#include <string>

#include "conversion.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  std::string command_line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) command_line += ' ';
    command_line += argv[i];
  }
  cmnmake::install_break_handler(cmnmake::kExitInterrupted);
  cmnmake::Console console(std::cin, std::cout, isatty(STDOUT_FILENO) != 0);
  return cmnmake::run_conversion(console, command_line);
}
