#pragma once
// cmndata diagram: the strip diagram of today from the table itself (a data
// set, a CSV of cmndata's, any wide table import takes): every value at the
// precision the input holds, down the table's own depth, drawn as SVG, PDF,
// PNG or HP-GL.

#include "interchange/subcommand.h"

namespace cmndata {

extern const Subcommand kDiagramSubcommand;

}  // namespace cmndata
