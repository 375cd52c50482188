#pragma once
// cmnview [-o OUTPUT] [-f svg|pdf|png|hpgl] [--dpi N] [--pen-width MM] [--encoding PAGE] PLOTFILE

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/code_page.h"

namespace cmnview {

enum class OutputFormat { kSvg, kPdf, kPng, kHpgl };

inline constexpr double kDefaultDpi = 100;
inline constexpr double kLeastDpi = 10;
inline constexpr double kMostDpi = 2400;
inline constexpr double kDefaultPenWidthMm = 0.3;
inline constexpr double kLeastPenWidthMm = 0.01;
inline constexpr double kMostPenWidthMm = 10;

struct ViewerOptions {
  std::string plot_file;  // "-" is standard input
  std::string output;     // empty: named after the plot file; "-" is standard output
  std::optional<OutputFormat> format;
  double dpi = kDefaultDpi;
  double pen_width_mm = kDefaultPenWidthMm;
  cmn::CodePage encoding = cmn::kDefaultCodePage;  // of the texts' bytes 80 to FF
  bool help = false;
  bool version = false;
};

// A command line that cannot be followed; what() is the message without the program name.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// `args` without the program name. Throws UsageError.
ViewerOptions parse_command_line(const std::vector<std::string>& args);

struct OutputChoice {
  OutputFormat format = OutputFormat::kSvg;
  std::string path;  // "-" is standard output
};

// The format: -f, else the output's extension, else SVG. The path: -o, else
// the plot file's name with the format's extension, else standard output when
// the plot file is standard input. Throws UsageError.
OutputChoice choose_output(const ViewerOptions& options);

std::string_view format_name(OutputFormat format);
std::string_view usage_text();

}  // namespace cmnview
