// cmndata's export and info on any bytes as the input: a data set however
// damaged, or text taken for a communications file. They never crash, and
// they end with 0 or 1.

#include <cstdint>
#include <sstream>
#include <string_view>

#include "interchange/export_command.h"
#include "interchange/info_command.h"
#include "fuzz/input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::InputFile input;
  const std::string& path = input.hold(std::string_view(reinterpret_cast<const char*>(data), size));
  std::ostringstream err;
  for (cmndata::Layout layout : {cmndata::Layout::wide, cmndata::Layout::long_layout}) {
    cmndata::ExportOptions options;
    options.data_set = path;
    options.output = "/dev/null";  // written in place, not replaced
    options.layout = layout;
    const int status = cmndata::run_export(options, err);
    FUZZ_CHECK(status == 0 || status == 1);
  }
  cmndata::InfoOptions info;
  info.data_set = path;
  info.output = "/dev/null";
  info.json = size % 2 == 0;
  const int status = cmndata::run_info(info, err);
  FUZZ_CHECK(status == 0 || status == 1);
  return 0;
}
