/*
 * Builds the path to open, turning typed backslashes into slashes first, so that a typed \DATA
 * counts as absolute and ignores the folder.
 */
#include "plotter/file_name.h"

#include <algorithm>

namespace cmnplot {

std::string host_file_name(std::string_view name, std::string_view folder, NameForm form) {
  std::string path(name);
  if (form == NameForm::typed) std::replace(path.begin(), path.end(), '\\', '/');
  if (folder.empty() || path.starts_with('/')) return path;
  std::string in_folder(folder);
  if (in_folder.back() != '/') in_folder += '/';
  return in_folder + path;
}

}  // namespace cmnplot
