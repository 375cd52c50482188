#pragma once
// Label and identifier bytes as the UTF-8 text of a CSV or JSON, and the
// JSON string and hex texts both the descriptor and info write.

#include <array>
#include <string>
#include <string_view>

#include "common/code_page.h"

namespace cmndata {

// The UTF-8 of every byte of a code page, computed once. NUL, which neither
// R nor Python's csv takes inside a text, becomes U+FFFD; the descriptor
// keeps the byte.
class ByteDecoder {
 public:
  explicit ByteDecoder(cmn::CodePage page);
  void append(std::string& out, std::string_view bytes) const;
  std::string decode(std::string_view bytes) const {
    std::string out;
    append(out, bytes);
    return out;
  }

 private:
  std::array<std::array<char, 4>, 256> utf8_{};
  std::array<unsigned char, 256> length_{};
};

// Trailing blanks removed: labels and identifiers are blank-padded.
std::string_view trim_trailing_blanks(std::string_view text);

// Appends `text` as a JSON string, quotes included: control characters
// escaped, and every byte that is not part of a UTF-8 character written as
// U+FFFD, so that the JSON is valid UTF-8 whatever the text.
void append_json_string(std::string& out, std::string_view text);

bool is_utf8(std::string_view text);

// Lower-case hex of the bytes.
std::string hex(std::string_view bytes);

}  // namespace cmndata
