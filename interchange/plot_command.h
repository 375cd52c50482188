#pragma once
// cmndata plot: every data set's communications file, plot file and drawing,
// the files worked on side by side.

#include <map>
#include <string>
#include <vector>

#include "interchange/subcommand.h"

namespace cmndata {

extern const Subcommand kPlotSubcommand;

// The strat files of a folder, found by a data set's name: CORE.SET takes
// CORE.STR. Names are matched without regard to case, as the files were named
// on DOS and copied by tools that changed it; a file named exactly so comes
// first.
class StratFolder {
 public:
  // Lists `folder` once; throws cmn::Failure when it cannot be read.
  explicit StratFolder(const std::string& folder);
  // The path of the data set's strat file, "" when there is none; throws
  // cmn::Failure when several names differ in case only and none is exact.
  std::string strat_file_of(const std::string& data_set) const;

 private:
  std::string folder_;
  std::map<std::string, std::vector<std::string>> by_folded_name_;
};

}  // namespace cmndata
