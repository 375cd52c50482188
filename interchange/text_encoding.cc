#include "interchange/text_encoding.h"

#include <cstdio>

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
    const auto b = static_cast<unsigned char>(c);
    out.append(utf8_[b].data(), length_[b]);
  }
}

void append_csv_field(std::string& out, std::string_view field, char separator) {
  if (field.find_first_of(std::string_view(separator == '\t' ? "\t\"\r\n" : ",\"\r\n")) == std::string_view::npos) {
    out += field;
    return;
  }
  out += '"';
  for (char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20 || b == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", b);
      out += escape;
    } else {
      out += c;
    }
  }
  out += '"';
}

std::string hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

}  // namespace cmndata
