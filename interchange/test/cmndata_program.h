#pragma once
// cmndata run as a user runs it, in a folder of the test's own.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "testkit/run_program.h"

inline testkit::RunResult cmndata(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                                  testkit::RunOptions options = {}) {
  return testkit::run_in(cwd, CMNDATA_PATH, args, std::move(options));
}
