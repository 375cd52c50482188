/*
 * Turns the raw text of the table options into checked values, so that a bad option ends in a
 * UsageError quoting what was typed. Numbers go through std::from_chars and count only when the
 * whole text is consumed. Column lookups try an exact name first and read the text as a 1-based
 * number after that, giving back 0-based indexes. column_named leaves a miss to its caller, while
 * choose_columns throws with the list from names_listed. No function here keeps state between
 * calls.
 */
#include "interchange/table_options.h"

#include <charconv>
#include <cmath>

#include "interchange/report.h"

namespace cmndata {

double scale_value(std::string_view text) {
  double v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  // from_chars accepts "inf" and "nan", hence the isfinite test; the pointer test refuses trailing
  // text such as "2x". Negative factors pass.
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(v) || v == 0) {
    throw UsageError("--scale needs a finite number other than 0, not '" + shown(text) + "'");
  }
  return v;
}
namespace {

// More names than this are shown as the first ones and a count.
constexpr std::size_t kMostNamesListed = 40;

// Signs and blanks are refused and a number too large for size_t gives nothing, but "0" is
// returned as 0, so callers check the range themselves.
std::optional<std::size_t> number_of(std::string_view text) {
  std::size_t n = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), n);
  if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
  return n;
}

}  // namespace

csv::Dialect dialect_of(const ParsedOptions& line) {
  csv::Dialect d = csv::dialect_for(line.has(shared_option::kTsv));
  if (const auto delimiter = line.value(table_option::kDelimiter)) {
    if (line.has(shared_option::kTsv)) throw UsageError("--tsv and --delimiter do not go together");
    const std::string& t = *delimiter;
    // A tab may come as the character itself, as a backslash and a t, or as the word.
    if (t == "," || t == ";") {
      d.separator = t[0];
    } else if (t == "\t" || t == "\\t" || t == "tab") {
      d.separator = '\t';
    } else {
      throw UsageError("--delimiter is ',', ';' or a tab, not '" + shown(t) + "'");
    }
  }
  if (const auto decimal = line.value(table_option::kDecimal)) {
    if (*decimal != "." && *decimal != ",") throw UsageError("--decimal is '.' or ',', not '" + shown(*decimal) + "'");
    d.decimal = (*decimal)[0];
  }
  // Compared only after both options are applied, since either one can create or remove the clash:
  // "--decimal ," passes once --delimiter ';' has replaced a comma separator.
  if (d.decimal == d.separator) {
    throw UsageError("--decimal , needs another separator: --delimiter ';' or --tsv");
  }
  return d;
}

std::optional<cmn::CodePage> code_page_of(const ParsedOptions& line) {
  const auto name = line.value(shared_option::kEncoding);
  if (!name) return std::nullopt;
  if (const auto page = cmn::code_page_named(*name)) return page;
  throw UsageError("unknown encoding '" + shown(*name) + "' (cp437, cp850 or latin1)");
}

// Where names repeat, the first match wins. A column titled "3" hides the third column from its
// number.
std::optional<std::size_t> column_named(std::string_view wanted, const std::vector<std::string>& names) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == wanted) return i;
  }
  const std::optional<std::size_t> n = number_of(wanted);
  if (n && *n >= 1 && *n <= names.size()) return *n - 1;
  return std::nullopt;
}

std::string names_listed(const std::vector<std::string>& names) {
  std::string list;
  for (std::size_t i = 0; i < names.size() && i < kMostNamesListed; ++i) {
    list += (i == 0 ? "'" : ", '") + shown(names[i]) + "'";
  }
  // With 45 names, 40 are listed, followed by "and 5 more".
  if (names.size() > kMostNamesListed) list += " and " + std::to_string(names.size() - kMostNamesListed) + " more";
  return list;
}

std::vector<ChosenColumn> choose_columns(const std::string& list, const std::vector<std::string>& names, bool renames) {
  std::vector<ChosenColumn> chosen;
  std::vector<bool> taken(names.size(), false);
  // Every choice passes through here, so overlaps between names, numbers and ranges are caught
  // alike: "2-5,3" fails at the 3.
  const auto take = [&](std::size_t index, std::optional<std::string> label, std::string_view item) {
    if (taken[index]) throw UsageError("--columns takes '" + shown(names[index]) + "' twice ('" + shown(item) + "')");
    taken[index] = true;
    chosen.push_back({index, std::move(label)});
  };
  std::string_view rest = list;
  while (true) {
    // A name in double quotes (quotes doubled inside) may hold ',' and '='.
    std::string quoted;
    std::size_t after_quote = 0;
    if (!rest.empty() && rest[0] == '"') {
      std::size_t i = 1;
      for (; i < rest.size(); ++i) {
        if (rest[i] != '"') {
          quoted += rest[i];
        } else if (i + 1 < rest.size() && rest[i + 1] == '"') {
          quoted += '"';
          ++i;
        } else {
          break;
        }
      }
      if (i >= rest.size()) throw UsageError("--columns: the quote of '" + shown(rest) + "' is not closed");
      // Stays 0 for an unquoted item; a closed quote makes it at least 2, so it also serves as the
      // flag for "was quoted".
      after_quote = i + 1;
    }
    // Searching from behind the quote keeps a comma inside the name from ending the item.
    const std::size_t comma = rest.find(',', after_quote);
    const std::string_view item = rest.substr(0, comma);
    std::string_view column = after_quote != 0 ? std::string_view(quoted) : item;
    std::optional<std::string> label;
    // The first '=' splits, so "A=x=y" gives column A the label "x=y".
    if (const std::size_t equals = item.find('=', after_quote); equals != std::string_view::npos) {
      if (!renames) throw UsageError("--columns of export renames nothing: '" + shown(item) + "'");
      if (after_quote == 0) column = item.substr(0, equals);
      label = std::string(item.substr(equals + 1));
      if (label->empty()) throw UsageError("--columns: '" + shown(item) + "' gives no label");
    }
    // Also reached by an empty list and by a trailing comma, which leaves an empty last item.
    if (column.empty()) throw UsageError("--columns needs a column between its commas: '" + shown(list) + "'");
    bool found = false;
    for (std::size_t i = 0; i < names.size() && !found; ++i) {
      if (names[i] == column) {
        take(i, label, item);
        found = true;
      }
    }
    // A quoted item is only ever a name: "3" in quotes never means the third column.
    if (!found && after_quote != 0) {
      throw UsageError("--columns names '" + shown(column) + "', which is not among the " +
                       std::to_string(names.size()) + " columns: " + names_listed(names));
    }
    if (!found) {
      const std::size_t dash = column.find('-');
      const std::optional<std::size_t> one = number_of(column);
      std::optional<std::size_t> first, last;
      if (one) {
        first = last = one;
      } else if (dash != std::string_view::npos && !label) {
        // An open end is filled in: of 12 columns, "-3" is 1 to 3, "7-" is 7 to 12, and "-" alone
        // is all of them. A range with a label leaves both ends unset and is refused below.
        first = dash == 0 ? std::optional<std::size_t>(1) : number_of(column.substr(0, dash));
        last =
            dash + 1 == column.size() ? std::optional<std::size_t>(names.size()) : number_of(column.substr(dash + 1));
      }
      // These bounds keep n - 1 from wrapping below zero and from passing the end of `taken`.
      if (!first || !last || *first < 1 || *last > names.size() || *first > *last) {
        throw UsageError("--columns names '" + shown(column) + "', which is not among the " +
                         std::to_string(names.size()) + " columns: " + names_listed(names));
      }
      for (std::size_t n = *first; n <= *last; ++n) take(n - 1, one ? label : std::nullopt, item);
    }
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return chosen;
}

}  // namespace cmndata
