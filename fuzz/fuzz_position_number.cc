// The position-number reader on any text. Blanks, tabs and line feeds are
// skipped wherever they stand, so taking them all out changes nothing; the
// result is always a finite single value or an "Overflow" stop; and the
// number text of a float reads back as the same seven digits.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/input_file.h"
#include "fuzz/number_round_trip.h"
#include "plotter/layout.h"
#include "plotter/number_text.h"
#include "plotter/stop.h"

namespace {

std::optional<float> read(std::string_view text) {
  try {
    const float value = cmnplot::read_position_text(text);
    FUZZ_CHECK(std::isfinite(value));
    return value;
  } catch (const cmnplot::Stop& stop) {
    FUZZ_CHECK(stop.message() == "Overflow");
    return std::nullopt;
  }
}

bool same(std::optional<float> a, std::optional<float> b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || std::memcmp(&*a, &*b, sizeof(float)) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::optional<float> value = read(text);

  std::string packed;
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\n') packed += c;
  FUZZ_CHECK(same(value, read(packed)));

  if (size >= sizeof(float)) {
    float x;
    std::memcpy(&x, data, sizeof x);
    if (std::isfinite(x)) {
      const std::string printed = cmnplot::number_text(x);
      const std::optional<float> back = read(printed);
      // Rounded up to seven digits, the largest floats print beyond the range.
      FUZZ_CHECK(back.has_value() != fuzz::beyond_single_range(printed));
      if (back && fuzz::seven_digits_pin_the_float(*back, printed)) FUZZ_CHECK(cmnplot::number_text(*back) == printed);
    }
  }
  return 0;
}
