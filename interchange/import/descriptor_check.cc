/*
 * Compares a table being read back with its descriptor and puts back the header bytes the table
 * does not carry. take_row_number marks each row's number in seen_, and finish reads those marks,
 * so finish belongs after the last row. A mismatch throws, placed at a cell where one can be named
 * and at the whole file otherwise.
 */
#include "interchange/import/descriptor_check.h"

#include <algorithm>

#include "common/failure.h"
#include "interchange/report.h"

namespace cmndata::import {

void DescriptorCheck::check_header(const ChosenHeader& h) const {
  const std::vector<std::string>& described = d_.field_names;
  if (described.empty()) return;
  // Runs to the longer of the two lists, so a column too many fails as surely as one missing or
  // moved. A descriptor without names checks nothing.
  for (std::size_t i = 0; i < std::max(h.names.size(), described.size()); ++i) {
    if (i < h.names.size() && i < described.size() && described[i] == h.names[i]) continue;
    // A missing column has no field of its own: for the header A,B against A,B,C the message about
    // C points at B.
    const long column = i < h.fields.size() ? h.fields[i].column : h.fields.back().column;
    throw cmn::place_failure(
        name_, 1, column,
        i < h.names.size()
            ? "the column '" + shown(h.names[i]) + "' is not the one the descriptor " + descriptor_ + " describes there"
            : "the header lacks the column '" + shown(described[i]) + "' that the descriptor " + descriptor_ +
                  " describes");
  }
}

void DescriptorCheck::restore_header(dataset::Header& header) const {
  header.unused = d_.header_unused;
  header.row_count = static_cast<std::int16_t>(d_.rows_announced);
  for (const KeptLabel& l : d_.labels) {
    // Label columns count from 1. Those outside the header's columns are skipped, so column_count
    // has to be set before the call.
    if (l.column >= 1 && l.column <= header.column_count)
      header.labels[static_cast<std::size_t>(l.column - 1)] = l.bytes;
  }
}

const KeptRow* DescriptorCheck::kept_row(int number) const {
  const auto& rows = d_.kept;
  // The binary search needs the kept rows in ascending order of row. The pointer returned looks
  // into the descriptor and is good only as long as that is; null means no bytes are kept for the
  // row.
  const auto it = std::lower_bound(rows.begin(), rows.end(), number, [](const KeptRow& r, int n) { return r.row < n; });
  return it != rows.end() && it->row == number ? &*it : nullptr;
}

void DescriptorCheck::take_row_number(int number, long line) {
  const int most = d_.rows.value_or(dataset::kMaxRows);
  if (number < 1 || number > most) {
    throw cmn::place_failure(name_, line, 1,
                             "row " + std::to_string(number) + " is not a row of the table the descriptor " +
                                 descriptor_ + " describes (rows 1 to " + std::to_string(most) + ")");
  }
  // The range test above comes first because the bitset's index is unchecked. Numbers index it
  // directly, leaving bit 0 unused. Rows may come in any order; only a repeat is refused.
  if (seen_[static_cast<std::size_t>(number)]) {
    throw cmn::place_failure(name_, line, 1, "row " + std::to_string(number) + " comes twice");
  }
  seen_[static_cast<std::size_t>(number)] = true;
}

std::int16_t DescriptorCheck::finish(int rows) const {
  // Equal counts are enough here: take_row_number let through only distinct numbers from 1 to this
  // count, so five rows out of five must be rows 1 to 5.
  if (d_.rows && rows != *d_.rows) {
    throw cmn::file_failure(name_, "the descriptor " + descriptor_ + " was written with " + std::to_string(*d_.rows) +
                                       " rows, and the CSV holds " + std::to_string(rows) +
                                       ": a row was added or taken out since");
  }
  // A negative announced count is taken as no rows for the comparisons, while the result below
  // returns it as recorded.
  const int announced = std::max(d_.rows_announced, 0);
  if (rows > announced) {
    throw cmn::file_failure(name_, "the descriptor " + descriptor_ + " announces " + std::to_string(d_.rows_announced) +
                                       " rows, and the CSV holds " + std::to_string(rows));
  }
  // Without the count of rows written, the rows must be the ones announced,
  // every one: a row taken out would leave a set that holds fewer than its
  // header says.
  if (!d_.rows) {
    for (int r = 1; r <= announced; ++r) {
      if (!seen_[static_cast<std::size_t>(r)]) {
        throw cmn::file_failure(name_, "row " + std::to_string(r) + " of the " + std::to_string(announced) +
                                           " rows the descriptor " + descriptor_ +
                                           " announces is not in the CSV: it was taken out since");
      }
    }
  }
  // Kept bytes whose row is absent would otherwise be dropped without a word.
  for (const KeptRow& k : d_.kept) {
    if (!seen_[static_cast<std::size_t>(k.row)]) {
      throw cmn::file_failure(name_, "the descriptor " + descriptor_ + " keeps bytes of row " + std::to_string(k.row) +
                                         ", which the CSV does not hold");
    }
  }
  // The announced count, not `rows`: a set announcing 10 rows but written with 8 passes with 8 and
  // still gets 10 in its header.
  return static_cast<std::int16_t>(d_.rows_announced);
}

}  // namespace cmndata::import
