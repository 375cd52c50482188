#include "interchange/report.h"

#include <ostream>

namespace cmndata {

// Flushed at once: the progress line is drawn on the same terminal between
// two messages.
void say(std::ostream& err, std::string_view message) { err << "cmndata: " << message << std::endl; }

std::string warning_at(std::string_view file, long line, long column, std::string_view what) {
  return std::string(file) + ":" + std::to_string(line) + ":" + std::to_string(column) +
         ": warning: " + std::string(what);
}

std::string shown(std::string_view text, std::size_t most) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  std::size_t kept = text.size() > most ? most : text.size();
  // Never inside a character of UTF-8.
  while (kept > 0 && kept < text.size() && (static_cast<unsigned char>(text[kept]) & 0xC0) == 0x80) --kept;
  for (const char c : text.substr(0, kept)) {
    const auto b = static_cast<unsigned char>(c);
    switch (c) {
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default:
        if (b < 0x20 || b == 0x7F) {
          out += "\\x";
          out += kHex[b >> 4];
          out += kHex[b & 15];
        } else {
          out += c;
        }
    }
  }
  if (kept < text.size()) out += "... (" + std::to_string(text.size()) + " bytes)";
  return out;
}

std::string input_name(std::string_view path) { return path == "-" ? "standard input" : std::string(path); }

}  // namespace cmndata
