#include "interchange/cmndata_run.h"

#include <ostream>

#include "interchange/command_line.h"
#include "interchange/export_command.h"
#include "interchange/import_command.h"
#include "interchange/info_command.h"
#ifdef CMNDATA_PLOT
#include "interchange/plot_command.h"
#endif

namespace cmndata {

int run_cmndata(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  CommandLine line;
  try {
    line = parse_command_line(args);
  } catch (const UsageError& e) {
    err << "cmndata: " << e.what() << "\nTry 'cmndata --help' for more information.\n";
    return kExitUsage;
  }
  if (line.help) {
    out << usage_text();
    return 0;
  }
  if (line.version) {
    out << "cmndata " << CMN_VERSION << "\n";
    return 0;
  }
  switch (line.command) {
    case Command::info: return run_info(line.info, err);
    case Command::export_csv: return run_export(line.export_options, err);
    case Command::import_csv: return run_import(line.import_options, err);
    case Command::plot:
#ifdef CMNDATA_PLOT
      return run_plot(line.plot, err);
#else
      err << "cmndata: plot draws with cmnview's layers, and this cmndata was built without them "
             "(cmnview needs cairo and the Hershey fonts)\n";
      return kExitFailure;
#endif
    case Command::none: break;
  }
  return kExitUsage;
}

}  // namespace cmndata
