// The plotter's number text against snprintf("%.7G") on the same values.

#include "bench/formatter_comparison.h"
#include "plotter/number_text.h"

int main(int argc, char** argv) {
  return cmnbench::compare_with_snprintf(
      argc, argv, "number_text",
      [](float v) {
        char text[cmnplot::number_text_max];
        return *(cmnplot::write_number_text(text, v) - 1);
      },
      "%.7G", 3);
}
