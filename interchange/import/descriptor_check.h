#pragma once
// The last phase of an import that restores an export: the table checked
// against the descriptor written with it, so that a row added, taken out,
// moved or changed since is refused rather than given back as something
// else; and what the descriptor keeps put back.

#include <bitset>
#include <cstdint>
#include <string>

#include "dataset/dataset_reader.h"
#include "interchange/import/header_reader.h"
#include "interchange/sidecar/descriptor.h"

namespace cmndata::import {

class DescriptorCheck {
 public:
  DescriptorCheck(const Descriptor& d, std::string descriptor_name, std::string table_name)
      : d_(d), descriptor_(std::move(descriptor_name)), name_(std::move(table_name)) {}

  const Descriptor& descriptor() const { return d_; }
  const std::string& descriptor_name() const { return descriptor_; }

  // The header must be the one the descriptor was written with.
  void check_header(const ChosenHeader& h) const;
  // The header's bytes the CSV does not carry.
  void restore_header(dataset::Header& header) const;

  // The bytes kept of row `number`, when any. Safe from any thread.
  const KeptRow* kept_row(int number) const;

  // Takes the row column's number of the row at `line`, in order.
  void take_row_number(int number, long line);
  // After the last row: the rows counted against the descriptor. Returns
  // the row count the header announces.
  std::int16_t finish(int rows) const;

 private:
  const Descriptor& d_;
  std::string descriptor_;
  std::string name_;
  std::bitset<dataset::kMaxRows + 1> seen_;
};

}  // namespace cmndata::import
