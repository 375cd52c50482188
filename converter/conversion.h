#pragma once
// One whole run of the converter: dialogue, conversion, end message.

#include <string>

#include "console.h"

namespace cmnmake {

// Exit statuses; only a normal end is 0.
enum ExitStatus : int {
  kExitNormal = 0,
  kExitUnexpectedEnd = 1,
  kExitFileError = 2,
  kExitNoAnswer = 3,
  kExitInterrupted = 130,  // as a shell reports Ctrl-C
};

// `command_line` is the program's arguments as one text, the first source
// of names for blank answers.
int run_conversion(Console& console, const std::string& command_line);

}  // namespace cmnmake
