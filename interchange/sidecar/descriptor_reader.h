#pragma once
// Reads the descriptor that export writes (descriptor.h), and the sidecar of
// cmndata 1.0, as a stream: memory holds what is kept, never the text, and a
// file that is no descriptor (a binary, /dev/zero) is refused at its first
// byte that cannot be JSON. Strings are decoded as JSON says (surrogate
// pairs to one character, every text valid UTF-8), and only JSON numbers are
// numbers.

#include <string>
#include <string_view>

#include "interchange/sidecar/descriptor.h"

namespace cmndata {

// Throws cmn::Failure naming the file and, for malformed JSON or a wrong
// value, the line and column where it ends; cmn::StopRequested when a stop
// ends a wait.
Descriptor read_descriptor(const std::string& path);
// The same from text in memory, `name` naming it in messages.
Descriptor parse_descriptor(std::string_view text, const std::string& name);

}  // namespace cmndata
