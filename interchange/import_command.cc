#include "import_command.h"

#include <ostream>

#include "failure.h"

namespace cmndata {

void import_csv(const ImportOptions& options, TableSink&) {
  throw file_failure(options.csv, "import is not built yet");
}

int run_import(const ImportOptions& options, std::ostream& err) {
  err << "cmndata: " << options.csv << ": import is not built yet\n";
  return 1;
}

}  // namespace cmndata
