#pragma once
// cmndata info|export|import: the command line of each subcommand.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/code_page.h"

namespace cmndata {

enum class Command { none, info, export_csv, import_csv };
enum class Layout { wide, long_layout };

struct InfoOptions {
  std::string data_set;  // "-" is standard input
  std::string output = "-";
  bool json = false;
  cmn::CodePage encoding = cmn::kDefaultCodePage;
};

struct ExportOptions {
  std::string data_set;  // "-" is standard input
  std::string output = "-";
  Layout layout = Layout::wide;
  bool tsv = false;
  cmn::CodePage encoding = cmn::kDefaultCodePage;
  std::string meta;  // empty: no sidecar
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
};

// A command line that cannot be followed; what() is the message without the program name.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// `args` without the program name. Throws UsageError.
CommandLine parse_command_line(const std::vector<std::string>& args);

std::string_view usage_text();

}  // namespace cmndata
