/*
 * Turns the bytes of a code page into UTF-8 and writes text as JSON strings or hex digits.
 * ByteDecoder does its conversions in the constructor, so append only copies a ready table entry
 * for each byte. The free functions share no state.
 */
#include "interchange/text_encoding.h"

#include "common/utf8.h"

namespace cmndata {

ByteDecoder::ByteDecoder(cmn::CodePage page) {
  for (int b = 0; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    const std::string text = b == 0 ? std::string("\xEF\xBF\xBD") : cmn::to_utf8(page, std::string_view(&byte, 1));
    length_[static_cast<std::size_t>(b)] = static_cast<unsigned char>(text.size());
    for (std::size_t i = 0; i < text.size() && i < 4; ++i) utf8_[static_cast<std::size_t>(b)][i] = text[i];
  }
}

void ByteDecoder::append(std::string& out, std::string_view bytes) const {
  for (char c : bytes) {
    // Where char is signed, byte 0xE9 is -23 and would index before the tables.
    const auto b = static_cast<unsigned char>(c);
    out.append(utf8_[b].data(), length_[b]);
  }
}

std::string_view trim_trailing_blanks(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t start = at;
    // next_utf8 moves at past what it read, which is why the loop has no step of its own and start
    // to at spans one character.
    const char32_t c = cmn::next_utf8(text, at);
    if (c == cmn::kMalformedUtf8) {
      out += "\\ufffd";
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out.append(text, start, at - start);
    }
  }
  out += '"';
}

bool is_utf8(std::string_view text) { return cmn::is_utf8(text); }

std::string hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    // High half first: byte 0xA7 becomes "a7".
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

}  // namespace cmndata
