#include "plotter/strat_loader.h"

#include "plotter/stop.h"

namespace cmnplot {

void load_strata(TextFile& file, StrataData& strata) {
  strata.stratum_count = 0;
  // The end is looked for only before a record: one begun must be whole.
  while (!file.at_end_of_data()) {
    const int k = strata.stratum_count + 1;
    file.set_activity("reading stratum " + std::to_string(k));
    if (k > kMaxStrata) {
      throw Stop("Subscript out of range", file.place() + ", the strata tables hold " + std::to_string(kMaxStrata));
    }
    strata.stratum_count = static_cast<std::int16_t>(k);
    const auto entry = static_cast<std::size_t>(k);
    strata.stratum_names[entry] = file.read_text_field();
    strata.stratum_start[entry] = file.read_number_field();
    strata.stratum_end[entry] = file.read_number_field();
  }
  file.set_activity({});
}

}  // namespace cmnplot
