// The value field of the communications file against snprintf("%.1E") on the
// same values, which does not even round the way the field must.

#include "bench/formatter_comparison.h"
#include "communications/value_field.h"

int main(int argc, char** argv) {
  return cmnbench::compare_with_snprintf(
      argc, argv, "value_field",
      [](float v) {
        char field[communications::kValueFieldWidth];
        communications::write_value_field(v, field);
        return field[3];
      },
      "%.1E", 4);
}
