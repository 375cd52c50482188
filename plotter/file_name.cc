#include "plotter/file_name.h"

#include <algorithm>

namespace cmnplot {

std::string host_file_name(std::string_view typed, std::string_view folder) {
  std::string name(typed);
  std::replace(name.begin(), name.end(), '\\', '/');
  if (folder.empty() || name.starts_with('/')) return name;
  std::string in_folder(folder);
  if (in_folder.back() != '/') in_folder += '/';
  return in_folder + name;
}

}  // namespace cmnplot
