#pragma once
// The whole run of cmnview: command line, plot file, drawing, output.

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace cmnview {

struct ViewerStreams {
  std::istream& in;   // the plot file when it is "-"
  std::ostream& out;  // the drawing when the output is "-", help, version
  std::ostream& err;  // errors and warnings
};

// Returns the exit status: 0 drawn, 1 failure, 2 wrong command line.
int run_cmnview(const std::vector<std::string>& args, ViewerStreams streams,
                const std::filesystem::path& font_file);

}  // namespace cmnview
