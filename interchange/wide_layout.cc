#include "interchange/wide_layout.h"

#include <unordered_set>

namespace cmndata {

std::string_view trim_trailing_blanks(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

std::vector<std::string> wide_column_names(const std::vector<std::string>& labels) {
  std::unordered_set<std::string> taken;
  for (std::string_view fixed : kWideFixedColumns) taken.emplace(fixed);
  std::vector<std::string> names;
  names.reserve(labels.size());
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const std::string base = labels[i].empty() ? "column_" + std::to_string(i + 1) : labels[i];
    std::string name = base;
    // Both the name and its qualifier column must be new, or a reader of the
    // header could not tell the columns apart.
    for (int n = 2; taken.count(name) || taken.count(name + std::string(kQualifierSuffix)); ++n) {
      name = base + "_" + std::to_string(n);
    }
    taken.insert(name);
    taken.insert(name + std::string(kQualifierSuffix));
    names.push_back(std::move(name));
  }
  return names;
}

}  // namespace cmndata
