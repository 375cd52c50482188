#pragma once
// The first phase of an import: the table's dialect (its delimiter and
// decimal mark) and the text encoding of its bytes, each settled from the
// command line, the descriptor, the table's first lines or the default, in
// that order. The first lines are read as a person would: the delimiter is
// the one that cuts the header and every sampled row into the same number
// of fields, more than one; with ';' or a tab, the decimal mark is the one
// the numbers use.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/code_page.h"
#include "interchange/csv/csv_dialect.h"
#include "interchange/import/setting.h"

namespace cmndata::import {

// The records the dialect is found from: the header and the first rows.
inline constexpr std::size_t kDialectSampleRecords = 64;

// The encoding of the table's own bytes; labels and identifiers are then
// put into the data set's code page.
enum class InputEncoding { utf8, windows1252, latin1 };
std::optional<InputEncoding> input_encoding_named(std::string_view name);
std::string_view input_encoding_name(InputEncoding e);
// `bytes` of the encoding as UTF-8 (a copy only where it differs).
std::string as_utf8(InputEncoding e, std::string_view bytes);

struct DialectGiven {
  std::optional<char> separator, decimal;
  std::optional<InputEncoding> input_encoding;
  std::optional<cmn::CodePage> code_page;
};

// What a descriptor records of the same facts, and its name for messages.
struct DialectRecorded {
  std::string descriptor;
  std::optional<char> separator, decimal;
  std::optional<cmn::CodePage> code_page;
};

struct FoundDialect {
  Setting<char> separator{',', Source::fallback};
  Setting<char> decimal{'.', Source::fallback};
  Setting<InputEncoding> input_encoding{InputEncoding::utf8, Source::fallback};
  Setting<cmn::CodePage> code_page{cmn::kDefaultCodePage, Source::fallback};

  csv::Dialect dialect() const { return {separator.value, decimal.value}; }
  // The line to say when the first lines gave a dialect other than the
  // default; empty otherwise.
  std::string note() const;
};

// Settles every setting. `sample` holds the header record and the records
// after it as they come, line ends included, their first line `first_line`.
// Throws UsageError when the command line contradicts the descriptor (naming
// both), and cmn::Failure naming `name` when the first lines fit more than
// one dialect (with the options that settle it).
FoundDialect find_dialect(const DialectGiven& given, const DialectRecorded* recorded,
                          const std::vector<std::string_view>& sample, std::string_view name);

// "','", "';'" or "tab" as a message names a delimiter.
std::string delimiter_named(char separator);

}  // namespace cmndata::import
