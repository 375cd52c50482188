#pragma once
// A failure that ends a piece of work with a message for the user: what() is
// the whole message after the program's name, naming the file and, where
// there is one, the place in it, as GNU tools write them.

#include <stdexcept>
#include <string>
#include <string_view>

namespace cmn {

class Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "FILE: message"
inline Failure file_failure(std::string_view file, std::string_view message) {
  return Failure(std::string(file) + ": " + std::string(message));
}

// "FILE:LINE:COLUMN: message", LINE and COLUMN counted from 1.
inline Failure place_failure(std::string_view file, long line, long column, std::string_view message) {
  return Failure(std::string(file) + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " +
                 std::string(message));
}

}  // namespace cmn
