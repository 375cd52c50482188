#pragma once
// One whole run of the converter: dialogue, conversion, end message.

#include <string>

#include "common/exit_status.h"
#include "console.h"

namespace cmnmake {

// Exit statuses; only a normal end is 0. A stop request ends the run with
// 128 plus the signal's number (cmn::stop_exit_status): 130 for Ctrl-C.
inline constexpr int kExitNormal = cmn::kExitSuccess;
inline constexpr int kExitUnexpectedEnd = 1;
inline constexpr int kExitFileError = 2;
inline constexpr int kExitNoAnswer = 3;
inline constexpr int kExitInternalError = 4;

// `command_line` is the program's arguments as one text, the first source
// of names for blank answers.
int run_conversion(Console& console, const std::string& command_line);

}  // namespace cmnmake
