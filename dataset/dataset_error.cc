/*
 * Turns a fault and its details into the text that what() returns, and keeps the same details as
 * separate fields for callers that word their own report.
 */
#include "dataset/dataset_error.h"

#include <cstring>

#include "dataset/record_format.h"

namespace dataset {
namespace {

// The path is not part of the text; a caller that wants it takes it from path(). A header cut off
// at byte 40 gives "the data set ends inside its header at byte 40".
std::string describe(Fault fault, std::uint64_t offset, int error_number, int column_count) {
  const std::string at = " at byte " + std::to_string(offset);
  switch (fault) {
    case Fault::open_refused: return std::string("cannot open: ") + std::strerror(error_number);
    case Fault::read_refused: return std::string("cannot read") + at + ": " + std::strerror(error_number);
    case Fault::write_refused: return std::string("cannot write") + at + ": " + std::strerror(error_number);
    case Fault::stopped: return "stopped by a request";
    case Fault::no_file_mark: return "not a data set: it does not begin with the byte 4B";
    case Fault::bad_lead_byte: return "damaged header: a lead byte of 83 hex or above" + at;
    case Fault::record_too_short: return "damaged header: shorter than its labels need, ending" + at;
    case Fault::end_inside_header: return "the data set ends inside its header" + at;
    case Fault::column_count_out_of_range:
      return "a column count of " + std::to_string(column_count) + ", outside 0 to " + std::to_string(kMaxColumns);
  }
  // Reached only by a value outside the enumeration, since each named fault returns above.
  return "damaged data set";
}

}  // namespace

// The base class is initialised first, so the text is complete before the path is moved into its
// field.
DataSetError::DataSetError(Fault fault, std::string path, std::uint64_t offset, int error_number, int column_count)
    : std::runtime_error(describe(fault, offset, error_number, column_count)),
      fault_(fault),
      path_(std::move(path)),
      offset_(offset),
      error_number_(error_number),
      column_count_(column_count) {}

}  // namespace dataset
