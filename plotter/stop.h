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
  // `shown_before`: a line the run shows where the cursor stands, before the
  // stop's own line ("ERROR" before a STOP of the plot command writer).
  Stop(std::string message, std::string place, std::string shown_before = {})
      : std::runtime_error(message + " " + place),
        message_(std::move(message)),
        place_(std::move(place)),
        shown_before_(std::move(shown_before)) {}
  const std::string& message() const { return message_; }
  const std::string& place() const { return place_; }
  const std::string& shown_before() const { return shown_before_; }

 private:
  std::string message_;
  std::string place_;
  std::string shown_before_;
};

// A break request acted on: Ctrl-C while an answer is typed, or while a
// read or write waits on a pipe or a device. The run ends with "*Break*".
struct BreakRequest {};

}  // namespace cmnplot
