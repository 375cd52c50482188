#pragma once
// cmndata run as a user runs it, in a folder of the test's own.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "testkit/run_program.h"

inline testkit::RunResult cmndata(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                                  testkit::RunOptions options = {}) {
  return testkit::run_in(cwd, CMNDATA_PATH, args, std::move(options));
}

// In CI (CI=true) every client a test reads with is installed (scripts/setup.sh),
// so a missing one fails the test there; elsewhere it is skipped, saying why.
inline bool clients_required() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string_view(ci) == "true";
}
