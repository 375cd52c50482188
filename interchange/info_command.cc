#include "info_command.h"

#include <ostream>

namespace cmndata {

int run_info(const InfoOptions&, std::ostream& err) {
  err << "cmndata: info is not built yet\n";
  return 1;
}

}  // namespace cmndata
