#pragma once
// The whole run of cmndata: the command line, then one subcommand.

#include <iosfwd>
#include <string>
#include <vector>

#include "interchange/failure.h"

namespace cmndata {

// `args` without the program name. Help and version go to `out`, messages
// to `err`. Returns the exit status: 0 done, 1 failure, 2 wrong command line.
int run_cmndata(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace cmndata
