/*
 * Finds the file name an answer stands for and prepares it for opening. resolve_name takes the
 * typed name or, for a blank answer, turns to NameWordList, which hands out words of the command
 * line and then of UNIT answers from one running position. check_file_name refuses forbidden
 * characters, and host_path turns backslashes into slashes.
 */
#include "converter/name_resolution.h"

#include <algorithm>

#include "converter/file_error.h"

namespace cmnmake {

NameWordList::NameWordList(std::string command_line) : command_line_(std::move(command_line)) {}

// In "IN.SET,,B" the first scan takes IN.SET and one comma; the second meets the other comma and
// returns an empty word.
std::string NameWordList::scan() {
  while (position_ < text_.size() && text_[position_] == ' ') ++position_;
  if (position_ < text_.size() && text_[position_] == ',') {
    ++position_;
    return {};
  }
  std::size_t start = position_;
  while (position_ < text_.size() && text_[position_] != ' ' && text_[position_] != ',') ++position_;
  std::string word = text_.substr(start, position_ - start);
  while (position_ < text_.size() && text_[position_] == ' ') ++position_;
  if (position_ < text_.size() && text_[position_] == ',') ++position_;
  return word;
}

std::string NameWordList::next_name(int unit, Console& console) {
  for (;;) {
    if (empty()) {
      // A command line over 80 characters is passed over whole, while a UNIT answer is cut to 80.
      if (!command_line_looked_at_ && command_line_.size() <= kWordListLength) {
        command_line_looked_at_ = true;
        text_ = command_line_;
      } else {
        command_line_looked_at_ = true;
        std::string question = "UNIT " + std::to_string(unit) + "?";
        console.write(question + " ");
        text_ = console.read_answer(question).substr(0, kWordListLength);
      }
      position_ = 0;
    }
    std::string word = scan();
    if (!word.empty()) return word;
    console.write("File name missing or blank - Please enter name");
    console.end_line();
    // What followed the empty word is dropped too, so the next round asks a UNIT question.
    text_.clear();
    position_ = 0;
  }
}

std::string resolve_name(std::string_view answer, int unit, NameWordList& words, Console& console) {
  // Leading blanks stay in the name, where check_file_name refuses them.
  std::string_view field = answer.substr(0, kTypedNameLength);
  std::size_t last = field.find_last_not_of(' ');
  if (last == std::string_view::npos) return words.next_name(unit, console);
  return std::string(field.substr(0, last + 1));
}

void check_file_name(const std::string& name) {
  auto not_allowed = [](char c) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127 || byte >= 253) return true;
    // The slash is missing from this list: it separates directories here.
    return std::string_view(" \"*+,;=?").find(c) != std::string_view::npos;
  };
  if (std::any_of(name.begin(), name.end(), not_allowed))
    throw FileError(ErrorKind::file_name, kCodeBadFileName, name, "NAME CHECK");
}

std::string host_path(const std::string& name) {
  std::string path = name;
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

}  // namespace cmnmake
