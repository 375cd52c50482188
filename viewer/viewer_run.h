#pragma once
// The whole run of cmnview: command line, plot file, drawing, output.

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace cmnview {

// The plot file "-" is read from descriptor 0 and the drawing "-" written to
// descriptor 1, so that a stop request ends a wait on either.
struct ViewerStreams {
  std::ostream& out;  // help, version
  std::ostream& err;  // errors and warnings
};

// Returns the exit status: 0 drawn, 1 failure, 2 wrong command line, 128
// plus the signal after a stop request.
int run_cmnview(const std::vector<std::string>& args, ViewerStreams streams,
                const std::filesystem::path& font_file);

}  // namespace cmnview
