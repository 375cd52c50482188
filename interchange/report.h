#pragma once
// Every message cmndata writes goes through say(): "cmndata: " and the
// message, on a line of its own on standard error. A piece of the user's
// input inside a message goes through shown() first, so that it can neither
// garble the terminal nor flood it.

#include <iosfwd>
#include <stdexcept>
#include <string>
#include <string_view>

namespace cmndata {

inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

void say(std::ostream& err, std::string_view message);

// A message about a place that changes nothing of the status:
// "FILE:LINE:COLUMN: warning: what".
std::string warning_at(std::string_view file, long line, long column, std::string_view what);

// At most this many characters of a piece of input are shown.
inline constexpr std::size_t kShownLength = 40;

// `text` as a message shows it: a control byte (and 7F) as \r, \n, \t or
// \xNN, and more than `most` bytes cut (never inside a character), with
// "..." and the length after them.
std::string shown(std::string_view text, std::size_t most = kShownLength);
// The same, never cut: a text the output shows whole (a label in info).
inline std::string shown_whole(std::string_view text) { return shown(text, std::string_view::npos); }

// What a file is called in messages: "standard input" for "-".
std::string input_name(std::string_view path);

// A command line that cannot be followed; what() is the message.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace cmndata
