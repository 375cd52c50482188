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

namespace {

// The bytes of the UTF-8 character that `text` begins with; 0 when it
// begins with no whole, well-formed one.
std::size_t utf8_length(std::string_view text) {
  const auto b = static_cast<unsigned char>(text[0]);
  const std::size_t n = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 && b < 0xF0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
  if (n == 0 || text.size() < n) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((static_cast<unsigned char>(text[k]) & 0xC0) != 0x80) return 0;
  }
  const auto second = static_cast<unsigned char>(text[1]);
  // Overlong forms, surrogates and code points beyond U+10FFFF.
  if ((b == 0xE0 && second < 0xA0) || (b == 0xED && second >= 0xA0) || (b == 0xF0 && second < 0x90) ||
      (b == 0xF4 && second >= 0x90)) {
    return 0;
  }
  return n;
}

}  // namespace

std::string shown(std::string_view text, std::size_t most) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  std::size_t kept = text.size() > most ? most : text.size();
  // Never inside a character of UTF-8.
  while (kept > 0 && kept < text.size() && (static_cast<unsigned char>(text[kept]) & 0xC0) == 0x80) --kept;
  const std::string_view shown_part = text.substr(0, kept);
  for (std::size_t i = 0; i < shown_part.size(); ++i) {
    const char c = shown_part[i];
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x80) {
      // A character of UTF-8 goes out whole; any other byte of 80 to FF
      // would garble a terminal as a control byte does.
      const std::size_t length = utf8_length(shown_part.substr(i));
      if (length == 0) {
        out += "\\x";
        out += kHex[b >> 4];
        out += kHex[b & 15];
      } else {
        out.append(shown_part.substr(i, length));
        i += length - 1;
      }
      continue;
    }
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
