/*
 * Builds the text of a FileError's report as one string and writes it to the console in a single
 * call.
 */
#include "converter/file_error_report.h"

#include <cstdio>

namespace cmnmake {

std::string file_error_report(const FileError& error) {
  std::string name = error.file_name();
  // For a name of blanks only, npos + 1 wraps to 0 and the whole name is erased.
  name.erase(name.find_last_not_of(' ') + 1);
  char numbers[40];
  std::snprintf(numbers, sizeof numbers, "  Error Code%5d, Status  %04X", error.code(),
                static_cast<unsigned>(error.kind()));
  std::string report = "\r\n? Error: ";
  report += kind_text(error.kind());
  report += " error in file ";
  report += name;
  report += "\r\n";
  report += numbers;
  report += "\r\nPC = ";
  report += error.place();
  report += "\r\n";
  return report;
}

void report_file_error(const FileError& error, Console& console) { console.write(file_error_report(error)); }

}  // namespace cmnmake
