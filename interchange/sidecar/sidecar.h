#pragma once
// The sidecar (--meta FILE): one JSON object with what a CSV cannot hold, so
// that export then import gives back every byte of every field.
//
//   {
//     "cmndata_sidecar": 1,
//     "encoding": "cp437",
//     "header_unused": "0011223344556677",      8 bytes, hex
//     "rows_announced": 12,                     the header's row count
//     "labels": [ {"column": 3, "bytes": "4142000000000000"} ],
//     "rows": [
//       {"row": 5,                              1-based, as the CSV's row column
//        "identifier": "00...",                 16 bytes, hex (when given)
//        "nans": [ {"column": 2, "bits": "7fc00001"} ]}
//     ]
//   }
//
// Only what the CSV does not give back is listed: a label or identifier whose
// CSV text, encoded again, is not its bytes (a renamed label, NUL and other
// bytes the text cannot carry, trailing NULs); a NaN other than 7FC00000.
// Keys in this order; a "rows" entry holds only the keys it needs.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/code_page.h"
#include "interchange/table.h"

namespace cmndata {

inline constexpr int kSidecarVersion = 1;
inline constexpr std::uint32_t kPlainNanBits = 0x7FC00000;

struct SidecarNan {
  int column = 0;  // 1-based
  std::uint32_t bits = 0;
};

struct SidecarRow {
  int row = 0;  // 1-based
  std::optional<Identifier> identifier;
  std::vector<SidecarNan> nans;
};

struct SidecarLabel {
  int column = 0;  // 1-based
  Label bytes{};
};

// The whole sidecar as import reads it.
struct Sidecar {
  cmn::CodePage encoding = cmn::kDefaultCodePage;
  std::array<unsigned char, kHeaderUnusedBytes> header_unused{};
  int rows_announced = 0;
  std::vector<SidecarLabel> labels;
  std::vector<SidecarRow> rows;  // in row order
};

}  // namespace cmndata
