/*
 * Turns code points into UTF-8 bytes and back, six payload bits to each byte after the lead.
 * Decoding moves a position the caller owns: past a whole character, or past the lead byte alone
 * when the sequence is malformed, so a loop over a text advances either way. The validity check is
 * such a loop, ended by the first malformed sequence.
 */
#include "common/utf8.h"

namespace cmn {

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // U+20AC takes this branch: E2, 82, AC.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

char32_t next_utf8(std::string_view text, std::size_t& at) {
  const auto lead = static_cast<unsigned char>(text[at++]);
  if (lead < 0x80) return lead;
  int more = 0;
  char32_t c = 0;
  if ((lead & 0xE0) == 0xC0) {
    more = 1;
    c = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    more = 2;
    c = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    more = 3;
    c = lead & 0x07;
  } else {
    return kMalformedUtf8;
  }
  // A failure further on comes back here, so the byte that broke the sequence is read again as a
  // lead: in C3 41 the 41 still gives 'A'.
  const std::size_t after_lead = at;
  for (int i = 0; i < more; ++i) {
    if (at == text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) {
      at = after_lead;
      return kMalformedUtf8;
    }
    c = (c << 6) | (static_cast<unsigned char>(text[at]) & 0x3F);
    ++at;
  }
  // Overlong forms and surrogates are no characters.
  static constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
  // C0 80 decodes to 0, below the 0x80 that two bytes must reach, so it is refused.
  if (c < kLeast[more] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    at = after_lead;
    return kMalformedUtf8;
  }
  return c;
}

bool is_utf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    if (next_utf8(text, at) == kMalformedUtf8) return false;
  }
  return true;
}

}  // namespace cmn
