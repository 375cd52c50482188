#pragma once
// cmndata info|export|import: the command line of each subcommand.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/code_page.h"

namespace cmndata {

enum class Command { none, info, export_csv, import_csv, plot };
enum class DrawingFormat { svg, pdf, png, hpgl };
enum class Layout { wide, long_layout };

struct InfoOptions {
  std::string data_set;  // the first of data_sets; "-" is standard input
  std::vector<std::string> data_sets;
  unsigned jobs = 0;  // -j N; 0: one per core
  std::string output = "-";
  bool json = false;
  cmn::CodePage encoding = cmn::kDefaultCodePage;
};

struct ExportOptions {
  std::string data_set;  // the first of data_sets; "-" is standard input
  std::vector<std::string> data_sets;
  // A file, or with several data sets (or a folder that exists, or a name
  // ending in '/') the folder each goes into as NAME.csv.
  std::string output = "-";
  unsigned jobs = 0;  // -j N; 0: one per core
  Layout layout = Layout::wide;
  bool tsv = false;
  cmn::CodePage encoding = cmn::kDefaultCodePage;
  std::string meta;  // empty: no sidecar; a folder when output is one
};

struct PlotOptions {
  std::vector<std::string> data_sets;
  std::string strat;      // one strat file for all; empty: none
  std::string strat_dir;  // or each data set's own from this folder
  float page_width = 10.0f;
  float page_height = 12.0f;
  DrawingFormat format = DrawingFormat::svg;
  std::string output;  // the folder, required
  bool keep = false;   // the communications and plot files too
  unsigned jobs = 0;   // -j N; 0: one per core
};

struct MissingValue {
  float value = 0;
  char qualifier = ' ';
};

struct ImportOptions {
  std::string csv;     // "-" is standard input
  std::string output;  // required; "-" is standard output
  bool tsv = false;
  cmn::CodePage encoding = cmn::kDefaultCodePage;
  bool encoding_given = false;  // else the sidecar's, when one is named
  std::string meta;             // empty: no sidecar
  std::string position;  // header name (or 1-based number) of the depth column; empty: none
  double scale = 1;
  bool scale_given = false;
  std::string id;  // the identifier column; empty: none
  std::optional<MissingValue> missing;
};

struct CommandLine {
  Command command = Command::none;
  bool help = false;
  bool version = false;
  InfoOptions info;
  ExportOptions export_options;
  ImportOptions import_options;
  PlotOptions plot;
};

// A command line that cannot be followed; what() is the message without the program name.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// `args` without the program name. Throws UsageError.
CommandLine parse_command_line(const std::vector<std::string>& args);

std::string_view usage_text();

// The format's name as a file's extension and as -f takes it: "svg".
std::string_view drawing_format_name(DrawingFormat format);

}  // namespace cmndata
