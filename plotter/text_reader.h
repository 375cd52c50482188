#pragma once
// The one reader of text files in cmnplot: the communications file and the
// strat file are both taken apart by these item rules.

#include <cstdint>
#include <string>

namespace cmnplot {

class TextFile {
 public:
  // Opens an existing file for reading. A missing file stops the run with
  // "File not found"; the place names the file.
  static TextFile open(const std::string& name);

  float read_number_field();
  std::string read_text_field();
  std::string read_whole_line();
  bool at_end_of_data();

  const std::string& name() const;
  // Line number of the next character to be read, counted from 1.
  int line_number() const;

  // ... implementation-defined members follow
};

}  // namespace cmnplot
