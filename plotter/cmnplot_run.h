#pragma once
// The whole run of cmnplot on a given screen and answer source: dialogue,
// loading, layout, drawing, strata, end. main only wires the console to it.

#include <csignal>
#include <string>
#include <vector>

#include "common/exit_status.h"
#include "plotter/file_name.h"
#include "plotter/line_input.h"
#include "plotter/loaded_data.h"
#include "plotter/screen.h"

namespace cmnplot {

// Exit statuses: only a run that did its job returns 0.
constexpr int kExitDone = cmn::kExitSuccess;
constexpr int kExitFailed = 1;  // a stop, or "ERROR END"
// A break: 128 plus the signal that asked for it; a break scripted in
// memory counts as Ctrl-C.
constexpr int kExitBreak = cmn::exit_status_after_signal(SIGINT);

int run_cmnplot(Screen& screen, LineInput& input);

// A whole run without the dialogue, for a caller that has the answers: the
// same loading, drawing and checks, and the messages the run would show
// ("ERROR END", "Disk full in plot file P.PLT", ...), without its counters.
struct PlotRunRequest {
  std::string cmn_file_name;
  std::string strat_file_name;  // empty: no strata
  float XPAGE = 0.0f;
  float YPAGE = 0.0f;
  std::string plot_file_name;
  // The folder the run is made in, as far as names go: names that are not
  // absolute are opened there, while the title and the messages keep them
  // as given. Empty: the working folder.
  std::string folder;
  // How the names are taken (file_name.h): as the dialogue types them, or
  // byte for byte as this system's own paths.
  NameForm name_form = NameForm::typed;
  // The cells drawn as gaps, entry r - 1 for row r (loaded_data.h). Empty:
  // every cell is a point, as the dialogue's run draws them.
  std::vector<GapColumns> gaps{};
};
struct PlotRunOutcome {
  int status = kExitFailed;
  std::vector<std::string> messages;
  // The strata of the strat file, once read: for a caller that checks them
  // against the rows.
  struct Stratum {
    std::string name;
    float start = 0.0f;
    float end = 0.0f;
  };
  std::vector<Stratum> strata;
};
// A page size not above 0 is refused with status 1 and "BOTH MUST BE
// POSITIVE"; a stop request of the process (cmn::stop_requested) is a break.
PlotRunOutcome run_cmnplot_with(const PlotRunRequest& request);

}  // namespace cmnplot
