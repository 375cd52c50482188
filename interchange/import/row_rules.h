#pragma once
// How one record of each layout becomes a data-set row, on a worker: the
// cells read by the cell phase, the descriptor's kept bytes put back, and
// the warnings of single rows counted by kind.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dataset/dataset_reader.h"
#include "interchange/import/cells.h"
#include "interchange/import/descriptor_check.h"
#include "interchange/import/header_reader.h"

namespace cmndata::import {

enum class RowWarningKind { identifier_cut, id_overwritten, depth_not_whole, underflow };
inline constexpr std::size_t kRowWarningKinds = 4;
// Warnings of one kind shown in a file; the rest are counted.
inline constexpr int kRowWarningsShown = 5;

// The warnings of a run of rows: their texts in row order, at most
// kRowWarningsShown of a kind (no more can be shown of the whole file), and
// how many rows had each kind.
struct RowWarnings {
  std::vector<std::pair<RowWarningKind, std::string>> shown;
  std::array<int, kRowWarningKinds> counts{};

  // Counts one; true when its text is still wanted.
  bool count(RowWarningKind kind) { return counts[static_cast<std::size_t>(kind)]++ < kRowWarningsShown; }
};

// What a row gives besides itself, for the checks made in row order.
struct RowFacts {
  int number = 0;                // the row column's (the wide layout)
  std::string_view depth;        // the depth as written (a table of your own)
  std::optional<long> position;  // where the depth landed
};

class RowRule {
 public:
  virtual ~RowRule() = default;
  virtual void make(const std::vector<csv::Field>& fields, dataset::Row& row, RowFacts& facts,
                    RowWarnings& warnings) const = 0;
};

// cmndata's wide export, with the descriptor's kept bytes when one is read.
class WideRows : public RowRule {
 public:
  WideRows(const ChosenHeader& header, const CellReader& cells, const DescriptorCheck* check)
      : header_(header), wide_(*header.wide), cells_(cells), check_(check) {}
  void make(const std::vector<csv::Field>& f, dataset::Row& row, RowFacts& facts, RowWarnings& w) const override;

 private:
  void check_position(const csv::Field& p, const dataset::Identifier& identifier) const;
  void check_depth(const csv::Field& d, const dataset::Identifier& identifier, double scale) const;
  const ChosenHeader& header_;
  csv::WideColumns wide_;
  const CellReader& cells_;
  const DescriptorCheck* check_;
};

// A table of your own: the depth scaled into characters 5 to 8 of each
// identifier, the identifier column's text before it.
class PlainRows : public RowRule {
 public:
  PlainRows(const ChosenHeader& header, const CellReader& cells, double scale, bool scale_given)
      : header_(header), cells_(cells), scale_(scale), scale_given_(scale_given) {}
  void make(const std::vector<csv::Field>& f, dataset::Row& row, RowFacts& facts, RowWarnings& w) const override;

 private:
  const ChosenHeader& header_;
  const CellReader& cells_;
  double scale_;
  bool scale_given_;
};

// The lowest and highest position cmnplot reads from four characters.
inline constexpr long kLeastPosition = -999;
inline constexpr long kMostPosition = 9999;

}  // namespace cmndata::import
