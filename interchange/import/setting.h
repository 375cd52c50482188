#pragma once
// A setting of an import together with where it came from. The sources are
// ranked: what the user typed wins over what the descriptor records, which
// wins over what the table's first lines show, which wins over the default;
// and a message about a setting can say which it was ("--delimiter ';'",
// "the descriptor's", "found in the first lines").

#include <optional>
#include <string>
#include <string_view>

namespace cmndata::import {

enum class Source { command_line, descriptor, sniffed, fallback };

template <typename T>
struct Setting {
  T value{};
  Source source = Source::fallback;

  bool given() const { return source == Source::command_line; }
  // Takes `v` from `from` when that ranks above what is held now.
  void offer(const std::optional<T>& v, Source from) {
    if (v && from <= source) {
      value = *v;
      source = from;
    }
  }
};

}  // namespace cmndata::import
