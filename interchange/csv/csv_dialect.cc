/*
 * Makes the data column names of a wide header and recognises such a header when it is read back.
 * Both directions rest on the fixed column lists and the _q suffix of csv_dialect.h, so a change
 * there alters what is written and what is accepted.
 */
#include "interchange/csv/csv_dialect.h"

#include <unordered_set>

namespace cmndata::csv {

std::vector<std::string> wide_column_names(const std::vector<std::string>& labels, bool with_depth) {
  std::unordered_set<std::string> taken;
  for (std::string_view fixed : kWideFixedColumns) taken.emplace(fixed);
  if (with_depth) taken.emplace(kDepthColumn);
  std::vector<std::string> names;
  names.reserve(labels.size());
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const std::string base = labels[i].empty() ? "column_" + std::to_string(i + 1) : labels[i];
    // After a column "x_q", a label "x" is free itself but its qualifier name is taken, so it
    // becomes "x_2".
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

namespace {

template <std::size_t N>
bool begins_with(const std::vector<std::string_view>& names, const std::array<std::string_view, N>& fixed) {
  if (names.size() < N) return false;
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] != fixed[i]) return false;
  }
  return true;
}

}  // namespace

std::size_t wide_fixed_columns(const std::vector<std::string_view>& names) {
  // At most one list can match: they differ at the fourth name (position or integer_1) or the
  // fifth (depth or integer_1).
  const std::size_t fixed = begins_with(names, kWideFixedColumnsWithDepth) ? kWideFixedColumnsWithDepth.size()
                            : begins_with(names, kWideFixedColumns)        ? kWideFixedColumns.size()
                            : begins_with(names, kWideFixedColumnsWithoutPosition)
                                ? kWideFixedColumnsWithoutPosition.size()
                                : 0;
  // An even remainder keeps names[i + 1] below in range; nine names after six fixed leave three,
  // and give 0.
  if (fixed == 0 || (names.size() - fixed) % 2 != 0) return 0;
  for (std::size_t i = fixed; i < names.size(); i += 2) {
    const std::string_view name = names[i];
    const std::string_view q = names[i + 1];
    // The sizes are compared first, so neither substr can start past the end of q and throw.
    if (q.size() != name.size() + kQualifierSuffix.size() || q.substr(0, name.size()) != name ||
        q.substr(name.size()) != kQualifierSuffix) {
      return 0;
    }
  }
  return fixed;
}

}  // namespace cmndata::csv
