#include "export_command.h"

#include <ostream>

namespace cmndata {

int run_export(const ExportOptions&, std::ostream& err) {
  err << "cmndata: export is not built yet\n";
  return 1;
}

}  // namespace cmndata
