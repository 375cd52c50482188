#pragma once
// From an answer to the name of a file: the 14 typed characters, or for a
// blank answer the next word of the command line or of a UNIT question.

#include <cstddef>
#include <string>
#include <string_view>

#include "converter/console.h"

namespace cmnmake {

inline constexpr std::size_t kTypedNameLength = 14;
inline constexpr std::size_t kWordListLength = 80;
inline constexpr int kDataSetUnit = 10;
inline constexpr int kCommunicationsUnit = 11;

// Words for blank answers, first from the command line, then from the UNIT
// questions; what one answer leaves over serves the next blank answer.
class NameWordList {
 public:
  explicit NameWordList(std::string command_line);

  // The next word, asking "UNIT n? " as often as needed.
  std::string next_name(int unit, Console& console);

 private:
  bool empty() const { return position_ >= text_.size(); }
  // One scan from the position; empty when it found no word.
  std::string scan();

  std::string command_line_;
  bool command_line_looked_at_ = false;
  std::string text_;
  std::size_t position_ = 0;
};

// The name an answer stands for: its first 14 characters without trailing
// blanks, or the next word of `words` when they are all blanks.
std::string resolve_name(std::string_view answer, int unit, NameWordList& words, Console& console);

// Throws FileError of kind "File name" when the name holds a character
// that is not allowed in file names.
void check_file_name(const std::string& name);

// The path this system opens for a name: the backslash of names typed the old
// way separates directories, as the slash does.
std::string host_path(const std::string& name);

}  // namespace cmnmake
