// The answer readers of the dialogue on any typed line: the page-size answer
// (two numbers and a comma, blanks inside numbers ignored) and the text
// answer of the file-name questions.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "fuzz/input_file.h"
#include "fuzz/number_round_trip.h"
#include "plotter/dialogue.h"
#include "plotter/number_text.h"

namespace {

struct PageSize {
  cmnplot::PageSizeFit fit;
  float x = 0.0f;
  float y = 0.0f;
  bool operator==(const PageSize& o) const {
    return fit == o.fit && (fit != cmnplot::PageSizeFit::fits ||
                            (std::memcmp(&x, &o.x, sizeof x) == 0 && std::memcmp(&y, &o.y, sizeof y) == 0));
  }
};

PageSize page_size(const std::string& line) {
  PageSize answer;
  answer.fit = cmnplot::page_size_answer(line, answer.x, answer.y);
  if (answer.fit == cmnplot::PageSizeFit::fits) FUZZ_CHECK(std::isfinite(answer.x) && std::isfinite(answer.y));
  return answer;
}

void check_text_answer(const std::string& line) {
  const std::optional<std::string> answer = cmnplot::text_answer(line);
  FUZZ_CHECK(cmnplot::text_answer("   " + line) == answer);
  const std::size_t first = line.find_first_not_of(' ');
  const bool quoted = first != std::string::npos && line[first] == '"';
  if (!answer) {
    FUZZ_CHECK(quoted || line.find(',') != std::string::npos);
    return;
  }
  if (!quoted) {
    FUZZ_CHECK(answer->find(',') == std::string::npos);
    FUZZ_CHECK(answer->empty() || (answer->front() != ' ' && answer->back() != ' '));
  }
  // Whatever the answer was, typing it between quotes gives it back.
  if (answer->find('"') == std::string::npos) FUZZ_CHECK(cmnplot::text_answer("\"" + *answer + "\"") == answer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size);
  const PageSize answer = page_size(line);

  std::string packed;
  for (char c : line)
    if (c != ' ') packed += c;
  FUZZ_CHECK(page_size(packed) == answer);

  check_text_answer(line);

  // Two printed numbers typed as an answer come back as the same digits.
  if (size >= 2 * sizeof(float)) {
    float x, y;
    std::memcpy(&x, data, sizeof x);
    std::memcpy(&y, data + sizeof x, sizeof y);
    if (std::isfinite(x) && std::isfinite(y)) {
      const std::string tx = cmnplot::number_text(x);
      const std::string ty = cmnplot::number_text(y);
      const PageSize typed = page_size(tx + " ," + ty);
      if (fuzz::beyond_single_range(tx) || fuzz::beyond_single_range(ty)) {
        FUZZ_CHECK(typed.fit == cmnplot::PageSizeFit::overflow);
        return 0;
      }
      FUZZ_CHECK(typed.fit == cmnplot::PageSizeFit::fits);
      if (fuzz::seven_digits_pin_the_float(typed.x, tx)) FUZZ_CHECK(cmnplot::number_text(typed.x) == tx);
      if (fuzz::seven_digits_pin_the_float(typed.y, ty)) FUZZ_CHECK(cmnplot::number_text(typed.y) == ty);
    }
  }
  return 0;
}
