#pragma once
// Names given to a run, as this system opens them.

#include <string>
#include <string_view>

namespace cmnplot {

// How a name is taken. Typed at the dialogue, the backslash of names typed
// the old way separates folders as the slash does: DATA\CORE.CMN opens
// DATA/CORE.CMN. Given by a caller as this system's own path (a name from
// cmndata's command line), it is taken byte for byte.
enum class NameForm { typed, host };

// A name that is not absolute is taken in `folder` when one is given, as if
// the run had been started there: a caller running many at once cannot
// change the process's working folder.
std::string host_file_name(std::string_view name, std::string_view folder = {}, NameForm form = NameForm::typed);

}  // namespace cmnplot
