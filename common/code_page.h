#pragma once
// The 8-bit code pages that labels, identifiers and strata names were typed
// in on DOS machines, and their characters in Unicode. Bytes below 80 are
// ASCII in every page, the control bytes standing for themselves.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace cmn {

enum class CodePage { cp437, cp850, latin1 };

inline constexpr CodePage kDefaultCodePage = CodePage::cp437;

// "cp437", "cp850" or "latin1"; nothing for any other name.
std::optional<CodePage> code_page_named(std::string_view name);
std::string_view code_page_name(CodePage page);

char32_t code_point(CodePage page, unsigned char byte);
// The byte that stands for `c` in the page, when one does.
std::optional<unsigned char> byte_for(CodePage page, char32_t c);

std::string to_utf8(CodePage page, std::string_view bytes);

enum class EncodeFailure { none, malformed_utf8, not_in_code_page };
struct EncodeResult {
  std::string bytes;  // complete only when failure is none
  EncodeFailure failure = EncodeFailure::none;
  std::size_t failed_at = 0;  // byte offset in the UTF-8 text of the character that failed
  char32_t character = 0;     // that character, for not_in_code_page
};
EncodeResult from_utf8(CodePage page, std::string_view text);

}  // namespace cmn
