#pragma once
// Writes the sidecar (sidecar.h) as the rows pass: the header's part first,
// then an entry for each row that needs one.

#include <string>
#include <utility>
#include <vector>

#include "common/code_page.h"
#include "common/output_file.h"
#include "interchange/sidecar/sidecar.h"

namespace cmndata {

class SidecarWriter {
 public:
  SidecarWriter(const std::string& path, cmn::CodePage page, const TableHeader& header,
                const std::vector<std::pair<int, Label>>& labels);
  void row(int number, const TableRow& row, int columns, bool identifier_needed);
  void finish();

 private:
  cmn::OutputFile file_;
  int entries_ = 0;
};

}  // namespace cmndata
