#pragma once
// cmndata zones: the zones of a core from its values, by constrained
// cluster analysis and the broken stick, written as a strat file that every
// drawing road takes; and the pieces info --zones shares with it.

#include <string>
#include <vector>

#include "interchange/options.h"
#include "interchange/subcommand.h"
#include "zonation/zones.h"

namespace cmndata {

extern const Subcommand kZonesSubcommand;

namespace zones_option {
inline constexpr OptionSpec kTransform{"transform", 0, "T",
                                       "zones: what the values take before the distances:\n"
                                       "none (default), sqrt or scale"};
}

// The transform of --transform, none when not given. Throws UsageError.
zonation::Transform transform_of(const ParsedOptions& line);

// The broken stick's table, a line per number of zones, and the number
// chosen, as info --zones prints them.
std::string broken_stick_text(const zonation::Zonation& zones, zonation::Transform transform);

// The broken stick's table as a JSON array of {"zones", "reduction",
// "expected"}.
std::string broken_stick_json(const std::vector<zonation::BrokenStickRow>& table);

// The strat file of the zones: a record "ZONE k,START,END" a line, CR LF.
std::string strat_text(const std::vector<double>& bounds);

// The JSON of --json: merges, heights, the broken stick, the zones chosen,
// the bounds.
std::string zones_json(const zonation::Zonation& zones, const std::vector<double>& bounds);

}  // namespace cmndata
