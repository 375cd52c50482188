// The descriptor reader on any bytes: a descriptor it takes, or a refusal
// naming the file and the place; never a crash, a hang or a leak. What it
// takes holds only what the format allows.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/failure.h"
#include "fuzz/input_file.h"
#include "interchange/sidecar/descriptor_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const cmndata::Descriptor d = cmndata::parse_descriptor(text, "d.json");
    FUZZ_CHECK(d.rows_announced >= -32768 && d.rows_announced <= 32767);
    FUZZ_CHECK(!d.rows || (*d.rows >= 0 && *d.rows <= cmndata::kMaxRows));
    int last = 0;
    for (const cmndata::KeptRow& k : d.kept) {
      FUZZ_CHECK(k.row > last && k.row <= cmndata::kMaxRows);
      last = k.row;
      for (const cmndata::KeptValue& v : k.values) FUZZ_CHECK(v.column >= 1 && v.column <= cmndata::kMaxColumns);
    }
    for (const cmndata::KeptLabel& l : d.labels) FUZZ_CHECK(l.column >= 1 && l.column <= cmndata::kMaxColumns);
  } catch (const cmn::Failure& e) {
    FUZZ_CHECK(std::string_view(e.what()).starts_with("d.json:"));
  }
  return 0;
}
