/*
 * Builds one data-set row from the fields of one record, by two rules. WideRows reads cmndata's
 * export back, restores the bytes its descriptor keeps and refuses a row whose cells contradict
 * them; PlainRows builds the identifier of a foreign table itself and writes the scaled depth into
 * it. Both set the identifier before the steps that use its characters 5 to 8. Both methods are
 * const and put their results in the caller's row, facts and warnings, so one rule can serve
 * several workers. What cannot be kept raises a placed failure, while a tolerable loss is counted
 * as a warning.
 */
#include "interchange/import/row_rules.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/failure.h"
#include "interchange/float_text.h"
#include "interchange/position.h"
#include "interchange/report.h"
#include "interchange/text_encoding.h"

namespace cmndata::import {
namespace {

std::string float_text(float v) {
  char t[kFloatTextMax];
  return std::string(t, write_float(v, t));
}

// Pads to eight digits, so the bits 1 print as 00000001.
std::string hex_bits(std::uint32_t bits) {
  char b[16];
  std::snprintf(b, sizeof b, "%08x", bits);
  return b;
}

// `column` counts from 1 over the export's data columns. No kept row, or no entry for the column,
// gives nullopt, and the cell's text then decides alone.
std::optional<std::uint32_t> kept_value(const KeptRow* kept, int column) {
  if (kept == nullptr) return std::nullopt;
  for (const KeptValue& v : kept->values) {
    if (v.column == column) return v.bits;
  }
  return std::nullopt;
}

// A zero read from a text that is no zero: a value below the least subnormal.
bool underflowed(float v, std::string_view text) {
  // Negative zero passes this test too. Only the digits before the exponent count: "1e-60" read as
  // 0 has a 1 and underflowed, while "0.0e5" is a true zero, its 5 belonging to the exponent.
  if (v != 0) return false;
  for (char c : text) {
    if (c == 'e' || c == 'E') break;
    if (c >= '1' && c <= '9') return true;
  }
  return false;
}

}  // namespace

// The order matters: the row number finds the kept bytes, these may supply the identifier, and the
// position and depth are then checked against that identifier.
void WideRows::make(const std::vector<csv::Field>& f, dataset::Row& row, RowFacts& facts, RowWarnings& w) const {
  const int number = cells_.integer<std::int16_t>(f[csv::WideColumns::kRow], "row");
  facts.number = number;
  // Looked up by the number in the row column, not by counting records. Without a descriptor
  // nothing is kept and every cell is read from its text.
  const KeptRow* kept = check_ != nullptr ? check_->kept_row(number) : nullptr;
  row.leading_integer = cells_.integer<std::int16_t>(f[csv::WideColumns::kLeading], "leading integer");
  const csv::Field& id = f[csv::WideColumns::kIdentifier];
  if (kept != nullptr && kept->identifier) {
    // The identifier's text must be the one its bytes give: the row is the one the descriptor keeps.
    const std::string expected =
        ByteDecoder(cells_.code_page())
            .decode(trim_trailing_blanks({kept->identifier->data(), kept->identifier->size()}));
    if (expected != id.text) {
      throw cmn::place_failure(cells_.name(), id.line, id.column,
                               "row " + std::to_string(number) + "'s identifier '" + shown(id.text) +
                                   "' is not the one the descriptor " + check_->descriptor_name() + " keeps for it, '" +
                                   shown(expected) + "'");
    }
    // The comparison ignored trailing blanks; the row takes the kept bytes whole, so those blanks
    // come back as they were.
    row.identifier = *kept->identifier;
  } else {
    cells_.encode(id, row.identifier, false, "identifier");
  }
  if (wide_.has_position()) check_position(f[csv::WideColumns::kPosition], row.identifier);
  // Without a recorded scale there is nothing to recompute the depth from, so it goes unchecked.
  if (wide_.has_depth() && check_ != nullptr && check_->descriptor().scale) {
    check_depth(f[csv::WideColumns::kDepth], row.identifier, *check_->descriptor().scale);
  }
  row.first_integer = cells_.integer<std::int32_t>(f[wide_.first_integer()], "integer_1");
  row.second_integer = cells_.integer<std::int32_t>(f[wide_.second_integer()], "integer_2");
  for (int c = 0; c < header_.header.column_count; ++c) {
    const auto at = static_cast<std::size_t>(c);
    // The export's column, of those --columns chose.
    const std::size_t exported = (header_.data[at] - wide_.fixed) / 2;
    const csv::Field& v = f[wide_.value(exported)];
    const csv::Field& q = f[wide_.qualifier(exported)];
    const std::optional<std::uint32_t> kept_bits = kept_value(kept, static_cast<int>(exported) + 1);
    char stand_in = ' ';
    const bool missing = csv::is_missing(v.text);
    // An empty or NA cell with kept bits takes those bits exactly, whatever number or NaN they
    // form.
    if (kept_bits && missing) {
      row.values[at] = std::bit_cast<float>(*kept_bits);
    } else {
      row.values[at] = cells_.value(v, &stand_in);
      if (kept_bits) {
        const float found = row.values[at];
        const std::uint32_t bits = *kept_bits;
        // A payload NaN has all exponent bits set, a fraction that is not zero, and bits other
        // than the plain NaN's. 0x7F800000 is infinity, its fraction being 0, and does not
        // qualify. The kept bits replace a written cell only when they are such a NaN and the cell
        // reads as NaN too; a number typed over it is refused.
        const bool payload = (bits & 0x7F800000u) == 0x7F800000u && (bits & 0x007FFFFFu) != 0 && bits != kPlainNanBits;
        if (!std::isnan(found) || !payload) {
          throw cmn::place_failure(cells_.name(), v.line, v.column,
                                   "the descriptor " + check_->descriptor_name() + " keeps the bits " + hex_bits(bits) +
                                       " of row " + std::to_string(number) + ", column " + std::to_string(c + 1) +
                                       ", and the CSV has '" + shown(v.text) +
                                       "' there: only a NaN's payload or an empty cell's value is kept");
        }
        row.values[at] = std::bit_cast<float>(bits);
      } else if (underflowed(row.values[at], v.text) && w.count(RowWarningKind::underflow)) {
        w.shown.emplace_back(RowWarningKind::underflow,
                             warning_at(cells_.name(), v.line, v.column,
                                        "'" + shown(v.text) + "' is below the least single-precision value: it is 0"));
      }
    }
    bool blank = false;
    char qualifier = cells_.qualifier(q, &blank);
    if (blank && missing && !kept_bits) qualifier = stand_in;
    row.qualifiers[at] = qualifier;
  }
}

// The position a cmndata table carries must be the identifier's: a reader
// that took the identifier for a number gives it back changed.
void WideRows::check_position(const csv::Field& p, const dataset::Identifier& identifier) const {
  // An empty position claims nothing and is accepted, even if the identifier has one.
  if (p.text.empty()) return;
  const std::optional<float> given = cells_.number(p.text);
  const std::optional<float> found = plot_position(identifier);
  // Both must exist and be equal, so a position that is no number fails like a different one.
  if (given && found && *given == *found) return;
  throw cmn::place_failure(
      cells_.name(), p.line, p.column,
      "the position " + shown(p.text) + " does not agree with the identifier, whose characters 5 to 8 give " +
          (found ? float_text(*found) : std::string("none")) +
          ": the identifier was most likely read as a number and written back changed; read it as text "
          "(pandas: dtype={\"identifier\": str}; R: colClasses = c(identifier = \"character\"); readr: "
          "col_types = cols(identifier = \"c\"), trim_ws = FALSE)");
}

// The depth is the position's, divided by the scale the descriptor records:
// one changed since would be lost without a word.
void WideRows::check_depth(const csv::Field& d, const dataset::Identifier& identifier, double scale) const {
  const std::optional<float> position = plot_position(identifier);
  const std::optional<double> depth = decimal_number(d.text, cells_.decimal());
  // The match is exact, without tolerance. For position 150 and scale 100 the text must read as
  // 1.5, so "1.50" passes and "1.51" fails. A row without a position must have an empty depth.
  if (position ? depth && *depth == static_cast<double>(*position) / scale : d.text.empty()) return;
  char s[32];
  // Seventeen significant digits are enough to tell any two doubles apart.
  std::snprintf(s, sizeof s, "%.17g", scale);
  throw cmn::place_failure(cells_.name(), d.line, d.column,
                           (d.text.empty() ? std::string("an empty depth") : "the depth " + shown(d.text)) +
                               " is not the position " + (position ? float_text(*position) : std::string("(none)")) +
                               " divided by " + s + ", the scale the descriptor " + check_->descriptor_name() +
                               " records: a depth is changed by the position, characters 5 to 8 of the identifier");
}

// Leaves the row's integers untouched, so it relies on the caller handing in a fresh Row.
void PlainRows::make(const std::vector<csv::Field>& f, dataset::Row& row, RowFacts& facts, RowWarnings& w) const {
  // Blanks stand wherever neither an identifier nor a position writes; without an identifier
  // column, position 12 gives six blanks, "12" and eight blanks.
  row.identifier.fill(' ');
  if (header_.id) {
    const csv::Field& id = f[*header_.id];
    // `count` stands last in the condition because it has an effect: it counts each cut
    // identifier, and says whether the text is still wanted.
    if (cells_.encode(id, row.identifier, true, "identifier") && w.count(RowWarningKind::identifier_cut)) {
      w.shown.emplace_back(RowWarningKind::identifier_cut,
                           warning_at(cells_.name(), id.line, id.column,
                                      "the identifier '" + shown(id.text) + "' is cut to its first 16 bytes"));
    }
  }
  if (header_.position) {
    const csv::Field& p = f[*header_.position];
    const std::string& column = header_.names[*header_.position];
    if (csv::is_missing(p.text)) {
      throw cmn::place_failure(cells_.name(), p.line, p.column,
                               std::string(p.text.empty() ? "an empty" : "an NA") + " depth in the column '" +
                                   shown(column) + "': every row needs its depth, where cmnplot places it");
    }
    const std::optional<ScaledDepth> s = scale_depth(p.text, cells_.decimal(), scale_);
    if (!s) {
      throw cmn::place_failure(cells_.name(), p.line, p.column,
                               "the depth '" + shown(p.text) + "' in the column '" + shown(column) +
                                   "' is not a number" + (cells_.decimal() == ',' ? " with a decimal comma" : ""));
    }
    // Must precede the formatting below: 10000 would take five characters and lose its first digit
    // in the four-byte copy.
    if (!(s->position >= kLeastPosition && s->position <= kMostPosition)) {
      throw cmn::place_failure(cells_.name(), p.line, p.column,
                               "the position '" + shown(p.text) + "'" + (scale_given_ ? " scaled" : "") +
                                   " lies outside " + std::to_string(kLeastPosition) + " to " +
                                   std::to_string(kMostPosition));
    }
    if (!s->whole && w.count(RowWarningKind::depth_not_whole)) {
      char scaled[32];
      std::snprintf(scaled, sizeof scaled, "%.10g", s->scaled);
      w.shown.emplace_back(
          RowWarningKind::depth_not_whole,
          warning_at(cells_.name(), p.line, p.column,
                     "the depth " + shown(p.text) + (scale_given_ ? " times the scale" : std::string()) + " is " +
                         scaled + ", not whole: its position is " + std::to_string(s->position)));
    }
    // This is a view, not a copy, so the text behind it must last until the row's check has run.
    facts.depth = p.text;
    facts.position = s->position;
    char digits[8];
    const int n = std::snprintf(digits, sizeof digits, "%4ld", s->position);
    // Warns when characters 5 to 8 hold anything but blanks, even if they already spell this
    // position.
    if (header_.id && std::string_view(row.identifier.data() + 4, 4) != "    " &&
        w.count(RowWarningKind::id_overwritten)) {
      const csv::Field& id = f[*header_.id];
      w.shown.emplace_back(RowWarningKind::id_overwritten,
                           warning_at(cells_.name(), id.line, id.column,
                                      "characters 5 to 8 of the identifier '" + shown(id.text) +
                                          "' are overwritten by the position, where cmnplot reads it"));
    }
    // The number is padded on the left to four characters: 12 turns "ABCDEFGH" into "ABCD  12".
    std::memcpy(row.identifier.data() + 4, digits + n - 4, 4);
  }
  for (std::size_t c = 0; c < header_.data.size(); ++c) {
    const csv::Field& cell = f[header_.data[c]];
    char stand_in = ' ';
    row.values[c] = cells_.value(cell, &stand_in, header_.names[header_.data[c]]);
    row.qualifiers[c] = stand_in;
    if (underflowed(row.values[c], cell.text) && !csv::is_missing(cell.text) && w.count(RowWarningKind::underflow)) {
      w.shown.emplace_back(RowWarningKind::underflow,
                           warning_at(cells_.name(), cell.line, cell.column,
                                      "'" + shown(cell.text) + "' is below the least single-precision value: it is 0"));
    }
  }
}

}  // namespace cmndata::import
