/*
 * Converts text between a code page's single bytes and UTF-8, with a Unicode code point as the
 * step between. Going out, to_utf8 maps each byte through code_point and encodes it with
 * append_utf8. Coming back, from_utf8 decodes with next_utf8, looks the character up with
 * byte_for, and stops at the first one that is malformed or has no byte. Both directions read the
 * same two upper-half tables, so a change to a table reaches both; Latin-1 needs none because its
 * bytes equal their code points.
 */
#include "common/code_page.h"

#include <algorithm>
#include <array>

namespace cmn {
namespace {

constexpr std::size_t kUpperHalf = 128;
using UpperHalf = std::array<char16_t, kUpperHalf>;

// The characters of bytes 80 to FF; below 80 every page agrees with ASCII,
// control bytes included.
constexpr UpperHalf kCp437 = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

constexpr UpperHalf kCp850 = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,  // B0
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,  // C8
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,  // D0
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,  // D8
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,  // E0
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,  // E8
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,  // F0
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,  // F8
};

struct PageEntry {
  CodePage page;
  std::string_view name;
};
// Both name lookups search this list, so a page missing here has neither a name nor a way to be
// chosen by one.
constexpr PageEntry kPages[] = {{CodePage::cp437, "cp437"}, {CodePage::cp850, "cp850"}, {CodePage::latin1, "latin1"}};

// Writes at most three bytes, enough because the tables hold char16_t values and Latin-1 ends at
// FF; c must not exceed U+FFFF. U+00E9 becomes C3 A9: E9 >> 6 is 3, and the low six bits are 29.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// One character of UTF-8 from `at`; U+FFFFFFFF for a malformed sequence.
constexpr char32_t kMalformed = 0xFFFFFFFF;
// Needs at < text.size(). On success at ends just past the sequence; on failure it may rest inside
// it, so the caller must save the start itself.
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
    // A continuation byte in the lead position, or F8 and above.
    return kMalformed;
  }
  for (int i = 0; i < more; ++i) {
    if (at == text.size()) return kMalformed;
    const auto next = static_cast<unsigned char>(text[at]);
    if ((next & 0xC0) != 0x80) return kMalformed;
    c = (c << 6) | (next & 0x3F);
    ++at;
  }
  // Overlong forms and surrogates are no characters.
  static constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
  // C0 80 decodes to 0, under the 80 that a two-byte form must reach, so it is refused; otherwise
  // one character would have several spellings.
  if (c < kLeast[more] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return kMalformed;
  return c;
}

}  // namespace

std::optional<CodePage> code_page_named(std::string_view name) {
  for (const PageEntry& entry : kPages)
    if (entry.name == name) return entry.page;
  return std::nullopt;
}

std::string_view code_page_name(CodePage page) {
  for (const PageEntry& entry : kPages)
    if (entry.page == page) return entry.name;
  return {};
}

char32_t code_point(CodePage page, unsigned char byte) {
  if (byte < kUpperHalf || page == CodePage::latin1) return byte;
  // Latin-1 has already returned, so whatever is not cp437 is taken as cp850; a further page would
  // need its own branch here and in byte_for. Byte 9B gives U+00A2 in cp437 and U+00F8 in cp850.
  const UpperHalf& upper = page == CodePage::cp437 ? kCp437 : kCp850;
  return upper[byte - kUpperHalf];
}

std::optional<unsigned char> byte_for(CodePage page, char32_t c) {
  if (c < kUpperHalf) return static_cast<unsigned char>(c);
  if (page == CodePage::latin1) {
    if (c <= 0xFF) return static_cast<unsigned char>(c);
    return std::nullopt;
  }
  const UpperHalf& upper = page == CodePage::cp437 ? kCp437 : kCp850;
  // The position in the table gives the byte: U+2592 stands at index 31 (hex) in kCp437, so the
  // result is B1. U+20A7 is in kCp437 only, so cp850 gives nothing.
  const auto found = std::find(upper.begin(), upper.end(), c);
  if (found == upper.end()) return std::nullopt;
  return static_cast<unsigned char>(kUpperHalf + static_cast<std::size_t>(found - upper.begin()));
}

std::string to_utf8(CodePage page, std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char b : bytes) append_utf8(out, code_point(page, static_cast<unsigned char>(b)));
  return out;
}

// Bytes encoded before a failure stay in the result. With cp437, an "a" followed by U+20AC fails
// with failed_at 1, character 20AC and the single byte of the "a".
EncodeResult from_utf8(CodePage page, std::string_view text) {
  EncodeResult result;
  result.bytes.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t start = at;
    const char32_t c = next_utf8(text, at);
    if (c == kMalformed) {
      result.failure = EncodeFailure::malformed_utf8;
      result.failed_at = start;
      return result;
    }
    const std::optional<unsigned char> byte = byte_for(page, c);
    if (!byte) {
      result.failure = EncodeFailure::not_in_code_page;
      result.failed_at = start;
      result.character = c;
      return result;
    }
    result.bytes += static_cast<char>(*byte);
  }
  return result;
}

}  // namespace cmn
