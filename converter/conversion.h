#pragma once
// One whole run of the converter: dialogue, conversion, end message.

#include <functional>
#include <string>
#include <vector>

#include "common/exit_status.h"
#include "converter/console.h"
#include "dataset/dataset_reader.h"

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

// A conversion for a caller that has both names, without the dialogue: the
// same communications file, the same exit status, and the lines the run
// prints after its answers, without the row counter. A stop request of the
// process (cmn::stop_requested) ends it with "INTERRUPTED" and is left
// standing for the caller.
struct NamedConversion {
  std::string data_set_name;        // named in the messages
  std::string data_set_path;        // opened; empty: where the name leads
  std::string communications_name;  // named in the messages
  std::string communications_path;  // written; empty: where the name leads
  // The names are checked as typed names are. A caller whose names are this
  // system's own, given on its command line, turns that off: any name the
  // system allows is taken, the rules of typed names belong to the dialogue.
  bool check_names = true;
  // Shown the header, then every row as it is converted, for a caller that
  // needs them too, so that the data set is read once.
  std::function<void(const dataset::Header&)> on_header;
  std::function<void(const dataset::Row&)> on_row;
};
struct ConversionOutcome {
  int status = kExitInternalError;
  std::vector<std::string> messages;  // each line without its CR LF
};
ConversionOutcome convert_named(const NamedConversion& request);

}  // namespace cmnmake
