#include <iostream>
#include <string>
#include <vector>

#include "viewer_run.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> args(argv + 1, argv + argc);
  return cmnview::run_cmnview(args, {std::cin, std::cout, std::cerr}, CMNVIEW_FONT_FILE);
}
