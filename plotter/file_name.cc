#include "file_name.h"

#include <algorithm>

namespace cmnplot {

std::string host_file_name(std::string_view typed) {
  std::string name(typed);
  std::replace(name.begin(), name.end(), '\\', '/');
  return name;
}

}  // namespace cmnplot
