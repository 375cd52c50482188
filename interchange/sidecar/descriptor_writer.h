#pragma once
// Writes the descriptor (descriptor.h) of a CSV, whole, once the CSV is done.

#include <string>
#include <vector>

#include "interchange/csv/csv_dialect.h"
#include "interchange/sidecar/descriptor.h"

namespace cmndata {

enum class FieldType { integer, number, text, qualifier };

struct DescribedField {
  std::string name;
  std::string title;  // empty: none
  FieldType type = FieldType::number;
  std::size_t most_characters = 0;  // a text's, when bounded
};

struct DescribedCsv {
  std::string csv_path;  // the CSV as its writer named it; "-" for standard output
  csv::Dialect dialect;
  std::string layout;  // "wide", "long", or "table" for one cmndata did not write
  std::vector<DescribedField> fields;
  std::vector<std::string> missing_values{""};  // the cells that are no value
};

// The CSV's path as the descriptor's folder reaches it ("../t.csv" when it
// lies elsewhere, which Table Schema readers refuse as unsafe).
std::string described_path(const std::string& csv_path, const std::string& descriptor_path);

// Writes `path` as an output file (appearing only when complete); throws
// cmn::OutputFailure, cmn::StopRequested.
void write_descriptor(const std::string& path, const DescribedCsv& csv, const Descriptor& descriptor);

}  // namespace cmndata
