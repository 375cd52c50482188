#include "interchange/import/header_reader.h"

#include <algorithm>
#include <cstring>

#include "common/failure.h"
#include "interchange/report.h"
#include "interchange/table_options.h"
#include "interchange/text_encoding.h"

namespace cmndata::import {
namespace {

constexpr std::size_t kMaxColumns = dataset::kMaxColumns;

// The bytes stay in the data set's code page, unlike those of utf8(), so that numbered() can cut
// them and copy them back into a label.
std::string label_text(const dataset::Label& l) { return std::string(trim_trailing_blanks({l.data(), l.size()})); }

class HeaderReader {
 public:
  // The reader keeps a reference to `choice`, a pointer to the descriptor and a reference to the
  // name inside `cells`, so all three must outlive it.
  HeaderReader(const std::vector<csv::Field>& fields, const ColumnChoice& choice, const Descriptor* descriptor,
               const CellReader& cells)
      : choice_(choice), descriptor_(descriptor), cells_(cells.reading_utf8()), name_(cells.name()) {
    h_.fields = fields;
    for (const csv::Field& f : fields) h_.names.push_back(cells.text(f.text));
    // A second loop, because names may move its strings while it grows, and a text set from one
    // too early could be left pointing at the old place.
    for (std::size_t i = 0; i < h_.fields.size(); ++i) h_.fields[i].text = h_.names[i];
  }

  // Works once, on a reader about to go: h_ is moved out at the end, and the reader holds nothing
  // useful afterwards.
  ChosenHeader run() && {
    const std::vector<std::string_view> views(h_.names.begin(), h_.names.end());
    // Our own export is known by its header whatever the command line
    // chooses: taken as a table of your own, its identifiers, qualifiers and
    // integers would be lost.
    if (const std::size_t fixed = csv::wide_fixed_columns(views); fixed != 0) {
      h_.wide = csv::WideColumns{fixed};
      wide();
    } else {
      // A descriptor that records a table of your own does not come this far: import_table turns
      // it into options and passes none on. One that is here must therefore belong to an export.
      if (descriptor_ != nullptr) {
        throw cmn::place_failure(name_, 1, 1,
                                 "--meta restores a CSV that cmndata exported, and this header is not the wide "
                                 "layout's");
      }
      plain();
    }
    // h_ is a member, so without the move it would be copied, and the copy's field texts would
    // still point at the names of the reader being destroyed.
    return std::move(h_);
  }

 private:
  // A label's bytes as the messages show them.
  std::string utf8(const dataset::Label& l) const {
    return decoder_.decode(trim_trailing_blanks({l.data(), l.size()}));
  }

  void warn(long column, const std::string& what) { h_.warnings.push_back(warning_at(name_, 1, column, what)); }

  // `column`: where the first column past the most stands.
  [[noreturn]] void too_many(long column) const {
    throw cmn::place_failure(name_, 1, column,
                             "more than " + std::to_string(kMaxColumns) +
                                 " data columns, the most a data set holds; choose them with --columns");
  }

  // --id and --position may only name what the export's own columns are.
  void fixed_of_export(const csv::WideColumns& w) const {
    const auto refuse = [&](const char* option, const std::string& wanted, const char* what) {
      throw cmn::place_failure(name_, 1, 1,
                               std::string(option) + " names '" + shown(wanted) +
                                   "', and this header is cmndata's wide export, whose identifiers give every row " +
                                   what + ": leave " + option + " out");
    };
    // Naming the identifier column itself changes nothing and is let through; any other column is
    // refused. A name that is not in the header at all fails earlier, in find().
    if (!choice_.id.empty() && find(choice_.id, "--id") != csv::WideColumns::kIdentifier) {
      refuse("--id", choice_.id, "its identifier");
    }
    // An export without a position column refuses every --position, and has_position() is asked
    // first so that no column is then looked up.
    if (!choice_.position.empty() &&
        !(w.has_position() && find(choice_.position, "--position") == csv::WideColumns::kPosition)) {
      refuse("--position", choice_.position, "its position");
    }
    // The option counts as given whatever its value, so even --scale 1 is refused here.
    if (choice_.scale) {
      throw cmn::place_failure(name_, 1, 1,
                               "--scale: this header is cmndata's wide export, whose identifiers give every row its "
                               "position; leave --scale out");
    }
  }

  // The choices that clash with the export's own columns are refused first, then the value columns
  // are listed, renamed and labelled.
  void wide() {
    const csv::WideColumns& w = *h_.wide;
    fixed_of_export(w);
    std::vector<ChosenColumn> chosen;
    if (!choice_.columns.empty()) {
      for (const ChosenColumn& c : listed()) {
        const std::string& n = h_.names[c.index];
        if (c.index < w.fixed) {
          throw cmn::place_failure(name_, 1, h_.fields[c.index].column,
                                   "--columns takes '" + shown(n) +
                                       "', which every row of cmndata's wide export keeps: choose among its data "
                                       "columns");
        }
        // After the fixed columns come pairs, a value and then its qualifiers, so an odd distance
        // marks qualifiers. With 2 fixed columns, index 3 gives (3 - 2) % 2 = 1 and is refused,
        // naming index 2 as the column to choose; index 4 gives 0 and is taken. An odd distance is
        // at least 1, so the index before it is still a data column.
        if ((c.index - w.fixed) % 2 == 1) {
          throw cmn::place_failure(name_, 1, h_.fields[c.index].column,
                                   "--columns takes '" + shown(n) + "', the qualifiers of '" +
                                       shown(h_.names[c.index - 1]) + "', which come with it: choose '" +
                                       shown(h_.names[c.index - 1]) + "'");
        }
        chosen.push_back(c);
      }
    } else {
      for (std::size_t c = 0; c < w.data_columns(h_.fields.size()); ++c) chosen.push_back({w.value(c), std::nullopt});
    }
    rename(chosen);
    // One flag for each chosen column, true where the descriptor holds the label's bytes. take()
    // then leaves that label alone, and import_table has it restored from the descriptor later.
    std::vector<bool> kept(chosen.size(), false);
    // The descriptor goes with no choice of columns: its column numbers are the export's.
    if (descriptor_ != nullptr) {
      for (const KeptLabel& l : descriptor_->labels) {
        // The descriptor counts data columns from 1. A number outside the columns present is
        // passed over here and sets no flag.
        if (l.column >= 1 && static_cast<std::size_t>(l.column) <= kept.size()) {
          kept[static_cast<std::size_t>(l.column - 1)] = true;
        }
      }
    }
    take(chosen, kept);
  }

  // Gives the index from 0 of a column named by its name or by its number from 1. It does not
  // return without one: the failure lists the columns there are, so callers need no check of their
  // own.
  std::size_t find(const std::string& wanted, const char* option) const {
    if (const std::optional<std::size_t> i = column_named(wanted, h_.names)) return *i;
    throw cmn::place_failure(name_, 1, 1,
                             std::string(option) + " names '" + shown(wanted) + "', which is not among the " +
                                 std::to_string(h_.names.size()) + " columns: " + names_listed(h_.names));
  }

  // The position and the identifier are found before anything is listed, because `fixed` reads
  // them from h_ to keep them out of the data columns.
  void plain() {
    if (!choice_.position.empty()) h_.position = find(choice_.position, "--position");
    if (!choice_.id.empty()) h_.id = find(choice_.id, "--id");
    const auto fixed = [&](std::size_t i) { return (h_.position && *h_.position == i) || (h_.id && *h_.id == i); };
    std::vector<ChosenColumn> chosen;
    if (!choice_.columns.empty()) {
      chosen = listed();
    } else {
      for (std::size_t i = 0; i < h_.names.size(); ++i) {
        // Tested before the empty names, so an unnamed first column chosen by number, as with --id
        // 1, serves as the identifier and is not warned as left out.
        if (fixed(i)) continue;
        // R's write.csv puts the row names first, under an empty name.
        if (i == 0 && h_.names[i].empty()) {
          warn(1, "the first column has no name, as R writes its row names: it is left out");
          continue;
        }
        // Only the last column is dropped for an empty name here; an unnamed column in the middle
        // is taken as data.
        if (i + 1 == h_.names.size() && i > 0 && h_.names[i].empty()) {
          warn(h_.fields[i].column, "the header ends with a delimiter: the empty column after it is left out");
          continue;
        }
        chosen.push_back({i, std::nullopt});
      }
    }
    rename(chosen);
    for (const ChosenColumn& c : chosen) {
      // Only --columns can bring this about, since the loop above has already skipped both
      // columns. One column cannot be both a depth or identifier and data.
      if (fixed(c.index)) {
        throw cmn::place_failure(
            name_, 1, h_.fields[c.index].column,
            "--columns takes '" + shown(h_.names[c.index]) + "', the column of --position or --id");
      }
    }
    take(chosen, std::vector<bool>(chosen.size(), false));
  }

  std::vector<ChosenColumn> listed() const {
    try {
      return choose_columns(choice_.columns, h_.names, true);
    } catch (const UsageError& e) {
      // The usage error knows nothing of the table, so it is thrown again as a failure at the
      // header, with the table's name.
      throw cmn::place_failure(name_, 1, 1, e.what());
    }
  }

  // The data columns in order, each labelled: by the label given, else the
  // descriptor's kept bytes (`kept`), else its name. A wide export's names
  // are its labels, refused rather than cut when they do not fit.
  void take(const std::vector<ChosenColumn>& chosen, const std::vector<bool>& kept) {
    for (std::size_t k = 0; k < chosen.size(); ++k) {
      const ChosenColumn& c = chosen[k];
      // The column is counted before the limit is tested, so the first one too many is the one
      // reported, and no label past the end of the array is touched.
      h_.data.push_back(c.index);
      if (h_.data.size() > kMaxColumns) too_many(h_.fields[c.index].column);
      // A kept column still counts in h_.data, which holds its place in the order, but its label
      // stays unset until the descriptor's bytes are put back.
      if (kept[k]) continue;
      // A copy, so that a given label replaces the text for encoding only and h_.fields still
      // carries the column's name for later messages.
      csv::Field f = h_.fields[c.index];
      if (c.label) f.text = *c.label;
      dataset::Label& label = h_.header.labels[h_.data.size() - 1];
      // The third argument allows cutting: for a table of your own, and in a wide export only for
      // a label given on the command line. A true result means the label was cut.
      if (cells_.encode(f, label, !h_.wide || c.label, "label")) {
        warn(f.column, "the label '" + shown(std::string(f.text)) + "' is cut to its first 8 bytes, '" +
                           shown(utf8(label)) + "'");
      }
    }
    h_.header.column_count = static_cast<std::int16_t>(h_.data.size());
    // A descriptor's labels are put back later, and its export made its names unique.
    if (descriptor_ == nullptr) clashes();
  }

  // Runs after the columns are chosen and before take(), which reads the labels set here. A rename
  // overrides a label given in --columns, and the last of several renames of one column wins.
  void rename(std::vector<ChosenColumn>& chosen) const {
    for (const std::string& r : choice_.renames) {
      std::pair<std::string, std::string> parts;
      try {
        parts = rename_parts(r);
      } catch (const UsageError& e) {
        throw cmn::place_failure(name_, 1, 1, e.what());
      }
      const std::size_t i = find(parts.first, "--rename");
      // The column may exist and still not be taken, for instance the depth or one that --columns
      // leaves out, so it is looked for again among the chosen.
      const auto it = std::find_if(chosen.begin(), chosen.end(), [&](const ChosenColumn& c) { return c.index == i; });
      if (it == chosen.end()) {
        throw cmn::place_failure(name_, 1, h_.fields[i].column,
                                 "--rename names '" + shown(h_.names[i]) + "', which is not a data column taken");
      }
      it->label = parts.second;
    }
  }

  // Two columns under one label could not be told apart in the drawing.
  void clashes() {
    auto& labels = h_.header.labels;
    const std::size_t n = h_.data.size();
    // Replacements go into a copy while `labels` stays as it was, so every comparison below is
    // between the labels as first made.
    std::vector<dataset::Label> unique(labels.begin(), labels.begin() + static_cast<std::ptrdiff_t>(n));
    std::string listed;
    long first_column = 0;
    for (std::size_t b = 0; b < n; ++b) {
      for (std::size_t a = 0; a < b; ++a) {
        if (labels[a] != labels[b]) continue;
        if (first_column == 0) first_column = h_.fields[h_.data[b]].column;
        listed += (listed.empty() ? "" : "; ") + std::string("the columns '") + shown(h_.names[h_.data[a]]) +
                  "' and '" + shown(h_.names[h_.data[b]]) + "' would both be labelled '" + shown(utf8(labels[a])) + "'";
        // The first column of a group keeps its label and each later one gets a number. `unique`
        // already holds the earlier replacements and the labels still to come: SAND, SAND, SAND_2
        // becomes SAND, SAND_3, SAND_2.
        unique[b] = numbered(unique, b);
        break;
      }
    }
    if (listed.empty()) return;
    if (choice_.unique_labels) {
      for (std::size_t c = 0; c < n; ++c) {
        // numbered() avoids every label in the list, the column's own among them, so a difference
        // marks just the columns that were changed.
        if (unique[c] == labels[c]) continue;
        warn(h_.fields[h_.data[c]].column, "the label '" + shown(utf8(labels[c])) + "' of the column '" +
                                               shown(h_.names[h_.data[c]]) + "' is made '" + shown(utf8(unique[c])) +
                                               "', as another column has it");
        labels[c] = unique[c];
      }
      return;
    }
    // Without --labels unique nothing is altered. The same replacements are written out as
    // --rename options, one for each changed column, so that one command settles all the clashes.
    std::string command;
    for (std::size_t c = 0; c < n; ++c) {
      if (unique[c] == labels[c]) continue;
      command += " --rename '" + column_on_command_line(h_.names, h_.data[c]) + "=" + utf8(unique[c]) + "'";
    }
    throw cmn::place_failure(
        name_, 1, first_column,
        listed + ": keep every column with" + command + " (8 characters at most), or --labels unique");
  }

  // `labels[c]` with a numbered ending that no other label has.
  static dataset::Label numbered(const std::vector<dataset::Label>& labels, std::size_t c) {
    const std::string base = label_text(labels[c]);
    // Endings with different numbers never give equal labels, so a finite list cannot hold them
    // all and the loop ends.
    for (int k = 2;; ++k) {
      const std::string suffix = "_" + std::to_string(k);
      // The base gives way so that the ending fits in 8 bytes: POROSITY becomes POROSI_2, and with
      // 10 it becomes POROS_10. A short base is kept whole, and the blanks filled in below pad the
      // rest.
      std::string t = base.substr(0, std::min(base.size(), 8 - suffix.size())) + suffix;
      dataset::Label l;
      l.fill(' ');
      std::memcpy(l.data(), t.data(), t.size());
      if (std::find(labels.begin(), labels.end(), l) == labels.end()) return l;
    }
  }

  const ColumnChoice& choice_;
  const Descriptor* descriptor_;
  const CellReader cells_;  // the names are UTF-8 already
  // Built from cells_, so it has to be declared after it: members are initialized in the order of
  // their declaration.
  const ByteDecoder decoder_{cells_.code_page()};
  const std::string& name_;
  ChosenHeader h_;
};

}  // namespace

ChosenHeader read_header(const std::vector<csv::Field>& fields, const ColumnChoice& choice,
                         const Descriptor* descriptor, const CellReader& cells) {
  return HeaderReader(fields, choice, descriptor, cells).run();
}

// For "a=b"=c, quotes included, the loop stops at the closing quote, `at` moves on to the '='
// after it, and the result is a=b and c.
std::pair<std::string, std::string> rename_parts(const std::string& rename) {
  std::string old;
  std::size_t at = 0;
  if (!rename.empty() && rename[0] == '"') {
    // A quoted name, its quotes doubled inside, may hold '=' and ','.
    for (at = 1; at < rename.size(); ++at) {
      if (rename[at] == '"') {
        if (at + 1 < rename.size() && rename[at + 1] == '"') {
          old += '"';
          ++at;
          continue;
        }
        break;
      }
      old += rename[at];
    }
    // The loop leaves `at` on the closing quote when it finds one, so reaching the end means there
    // was none.
    if (at >= rename.size()) throw UsageError("--rename: the quote of '" + shown(rename) + "' is not closed");
    ++at;
  } else {
    // The first '=' divides, so a=b=c renames a to b=c. Without one, `at` is set to the end and
    // the test below refuses it together with an empty OLD or NEW.
    at = rename.find('=');
    if (at == std::string::npos) at = rename.size();
    old = rename.substr(0, at);
  }
  if (at >= rename.size() || rename[at] != '=' || at + 1 == rename.size() || old.empty()) {
    throw UsageError("--rename is OLD=NEW, not '" + shown(rename) + "'");
  }
  return {old, rename.substr(at + 1)};
}

void refuse_unread_in_long(const ColumnChoice& choice, bool own, const std::string& name) {
  if (!choice.columns.empty()) {
    throw cmn::place_failure(name, 1, 1,
                             "--columns does not choose among the variables of a long table: import it whole, and "
                             "give --columns to plot, diagram or export");
  }
  // For a long table of your own the other choices are left to its import. The refusals below
  // throw, so only the first that applies is reported.
  if (!own) return;
  const auto refuse = [&](const std::string& what) {
    throw cmn::place_failure(name, 1, 1,
                             what +
                                 ", and this header is cmndata's long export, whose identifiers and "
                                 "labels are the data set's own: leave it out");
  };
  if (!choice.id.empty() && choice.id != csv::kLongColumns[1]) refuse("--id names '" + shown(choice.id) + "'");
  if (!choice.position.empty()) refuse("--position names '" + shown(choice.position) + "'");
  if (!choice.renames.empty()) refuse("--rename '" + shown(choice.renames.front()) + "'");
  if (choice.scale) refuse("--scale");
}

std::string column_on_command_line(const std::vector<std::string>& names, std::size_t i) {
  const std::string& n = names[i];
  const bool shared = std::count(names.begin(), names.end(), n) > 1;
  // Quotes also lead to the number, because clashes() puts the whole option between single quotes,
  // which a quote in the name would break.
  if (shared || n.empty() || n.find_first_of("=,'\"") != std::string::npos) return std::to_string(i + 1);
  // A name that is a number would be read as another column's number.
  if (column_named(n, names) != i) return std::to_string(i + 1);
  return n;
}

}  // namespace cmndata::import
