#pragma once
// The one reader of text files in cmnplot: the communications file and the
// strat file are both taken apart by these item rules.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/unique_fd.h"
#include "plotter/file_name.h"

namespace cmnplot {

// A field or line never holds more than this many characters; the rest of a
// longer one is left for the next read.
constexpr std::size_t kMaxFieldLength = 255;

class TextFile {
 public:
  // Opens an existing file for reading, the name taken in `form` (see
  // host_file_name). A missing file stops the run with "File not found"; the
  // place names the file, and `what` ("communications file", "strat file")
  // when given. A name that is not absolute is opened in `folder` when one
  // is given.
  static TextFile open(const std::string& name, std::string_view what = {}, std::string_view folder = {},
                       NameForm form = NameForm::typed);

  TextFile(TextFile&& other) noexcept;
  TextFile& operator=(TextFile&& other) noexcept;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  ~TextFile();

  float read_number_field();
  std::string read_text_field();
  std::string read_whole_line();
  bool at_end_of_data();

  const std::string& name() const;
  // Line number of the next character to be read, counted from 1.
  int line_number() const;
  // Line on which the item read last began; stops about a value just read
  // name this line, not the one the reader has moved on to.
  int item_line_number() const;

  // What the caller is reading ("reading row 5"); stops raised while it is
  // set add it to their place.
  void set_activity(std::string activity);
  // The activity "reading row R, column C", kept as its two numbers and
  // written out only when a stop asks for the place: it is set for every
  // value read.
  void set_value_activity(int row, int column);
  // "in DATA.CMN, line 14" plus the activity, for the line of `line`.
  std::string place(int line) const;
  std::string place() const { return place(line_number()); }

  void close();

 private:
  TextFile(cmn::UniqueFd fd, std::string name);

  static constexpr int kEnd = -1;

  int peek_raw();
  // peek_raw's rare part, kept out of line so that the common one inlines.
  [[gnu::noinline]] int refill_and_peek();
  int peek();  // skips NUL characters
  [[gnu::noinline]] int peek_after_nuls();
  void take();
  void take_line_end_after_cr();
  [[noreturn]] void stop_past_end();
  void skip_blanks(bool line_feed_is_blank);
  void finish_field(bool line_feed_is_blank);

  cmn::UniqueFd fd_;
  std::string name_;
  std::string activity_;
  int activity_row_ = 0;  // with activity_column_, the activity when not 0
  int activity_column_ = 0;
  std::vector<unsigned char> buffer_;
  std::size_t buffer_pos_ = 0;
  bool ended_ = false;  // end of file or end-of-file mark seen: nothing more is read
  int line_ = 1;
  int item_line_ = 1;
  int previous_ = kEnd;  // last character taken, for telling CR LF from LF CR
};

// The number that stands at the start of `field`: sign, digits with at most
// one point, exponent with E or D; tabs ignored; reading stops at the first
// character that cannot continue it. No number reads as 0, a number too small
// for single precision as 0. Returns false when it is too large.
bool number_at_start(std::string_view field, float& value);

}  // namespace cmnplot
