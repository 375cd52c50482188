#pragma once
// A failure that ends a cmnplot run at once: the message the user sees
// ("File not found", "Input past end", ...) and the place where it arose
// ("in DATA.CMN, line 14", "in layout", ...). The run's top level catches it,
// writes both on a new line of the screen and closes every open file.

#include <stdexcept>
#include <string>

namespace cmnplot {

class Stop : public std::runtime_error {
 public:
  Stop(std::string message, std::string place)
      : std::runtime_error(message + " " + place), message_(std::move(message)), place_(std::move(place)) {}
  const std::string& message() const { return message_; }
  const std::string& place() const { return place_; }

 private:
  std::string message_;
  std::string place_;
};

// A break request acted on: Ctrl-C while an answer is typed, or while a
// read or write waits on a pipe or a device. The run ends with "*Break*".
struct BreakRequest {};

}  // namespace cmnplot
