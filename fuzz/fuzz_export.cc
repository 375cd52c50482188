// cmndata's export and info on any bytes as the input: a data set however
// damaged, or text taken for a communications file. They never crash, and
// they end with 0 or 1.

#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/input_file.h"
#include "interchange/cmndata_run.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::InputFile input;
  const std::string& path = input.hold(std::string_view(reinterpret_cast<const char*>(data), size));
  std::ostringstream out, err;
  // Through the whole command line, as a user runs them; the outputs are
  // written in place, not replaced.
  for (const char* layout : {"wide", "long"}) {
    const int status = cmndata::run_cmndata({"export", path, "-o", "/dev/null", "--layout", layout}, out, err);
    FUZZ_CHECK(status == 0 || status == 1);
  }
  std::vector<std::string> info = {"info", path, "-o", "/dev/null"};
  if (size % 2 == 0) info.push_back("--json");
  const int status = cmndata::run_cmndata(info, out, err);
  FUZZ_CHECK(status == 0 || status == 1);
  return 0;
}
