#pragma once
// The whole run of cmndata: the command line, then one subcommand.

#include <iosfwd>
#include <string>
#include <vector>

namespace cmndata {

// `args` without the program name. Help and version go to `out`, messages
// to `err`. Returns the exit status: 0 done, 1 failure, 2 wrong command line,
// 128 plus the signal after a stop request. Taken by value: an archive's
// thousands of names are held once, not copied for each reading of them.
int run_cmndata(std::vector<std::string> args, std::ostream& out, std::ostream& err);

}  // namespace cmndata
