#pragma once
// The four lines that end a run on a file error.

#include <string>

#include "converter/console.h"
#include "converter/file_error.h"

namespace cmnmake {

// The report's text, starting with the line end that closes a line left open.
std::string file_error_report(const FileError& error);

void report_file_error(const FileError& error, Console& console);

}  // namespace cmnmake
