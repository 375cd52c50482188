#include "viewer/cmnview_main.h"

#include <iostream>
#include <string>
#include <vector>

#include "common/program.h"
#include "viewer/viewer_run.h"

int cmnview_main(int argc, char** argv) {
  // First of all, so that a request is never lost to the default action.
  cmn::set_up_process();
  cmn::ErrorStream err;
  const std::vector<std::string> args(argv + 1, argv + argc);
  return cmnview::run_cmnview(args, {std::cout, err.stream()});
}
