#pragma once
// The advance widths of DejaVu Sans, the face diagrams are set in, compiled
// in (sans_metrics_table.cmake makes the table when the programs are built),
// so that a diagram is laid out alike wherever it is drawn, in the browser
// too, with no font file read where it runs.
//
// Font units: `units_per_em` to the em; y upward from the base line.

#include <cstdint>
#include <optional>
#include <span>

namespace diagram {

struct SansAdvance {
  char32_t code_point;
  std::uint16_t advance;
};

struct SansMetrics {
  int units_per_em;
  int ascent;                             // above the base line
  int descent;                            // below it, negative
  std::uint16_t missing_advance;          // of the glyph drawn for a character the face lacks
  std::span<const SansAdvance> advances;  // rising code points
};

extern const SansMetrics kSansMetrics;

// A character's advance, nothing for one the table lacks (which is measured
// as `missing_advance`).
std::optional<std::uint16_t> sans_advance(char32_t c);

}  // namespace diagram
