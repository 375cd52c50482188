#pragma once
// UTF-8, the one encoding of every text the programs write for today's tools
// (CSV, JSON): characters to bytes and back, malformed bytes told apart.

#include <cstddef>
#include <string>
#include <string_view>

namespace cmn {

// What next_utf8 gives for bytes that are no character: a stray or missing
// continuation byte, an overlong form, a surrogate, beyond U+10FFFF.
inline constexpr char32_t kMalformedUtf8 = 0xFFFFFFFF;

void append_utf8(std::string& out, char32_t c);
// The character at `at`, `at` moved past it; kMalformedUtf8 (and `at` past
// the first byte) for a malformed one. `at` must be below text.size().
char32_t next_utf8(std::string_view text, std::size_t& at);
bool is_utf8(std::string_view text);

}  // namespace cmn
