#pragma once
// Label and identifier bytes as the UTF-8 text of a CSV or JSON, and the
// quoting both need.

#include <array>
#include <string>
#include <string_view>

#include "common/code_page.h"

namespace cmndata {

// The UTF-8 of every byte of a code page, computed once. NUL, which neither
// R nor Python's csv takes inside a text, becomes U+FFFD; the sidecar keeps
// the byte.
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

// Appends `field` to `out` as a CSV field: quoted when it holds the
// separator, a double quote, CR or LF, a double quote inside doubled.
void append_csv_field(std::string& out, std::string_view field, char separator);

// Appends `text` as a JSON string, quotes included.
void append_json_string(std::string& out, std::string_view text);

// Lower-case hex of the bytes.
std::string hex(std::string_view bytes);

}  // namespace cmndata
