#pragma once
// Reads the sidecar that export writes (sidecar.h).

#include <string>

#include "interchange/sidecar/sidecar.h"

namespace cmndata {

// Throws Failure naming the file and, for malformed JSON or a wrong value,
// the line and column.
Sidecar read_sidecar(const std::string& path);
// The same from text in memory, `name` naming it in messages.
Sidecar parse_sidecar(const std::string& text, const std::string& name);

}  // namespace cmndata
