#pragma once
// Why a data set could not be opened, read or written: what went wrong, the
// system's error number where the system refused, and the byte of the file
// where it was found. Each program words its own report from these.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace dataset {

enum class Fault {
  open_refused,               // the system refused to open the file (error_number)
  read_refused,               // a read failed (error_number)
  write_refused,              // a write failed or the device is full (error_number)
  stopped,                    // a stop request ended a wait for the file
  no_file_mark,               // empty, or the first byte is not 4B
  bad_lead_byte,              // damage in the header: a lead byte 83 or above
  record_too_short,           // the header holds fewer bytes than its labels need
  end_inside_header,          // the data set ended before the header was complete
  column_count_out_of_range,  // below 0 or above 60 (column_count)
};

class DataSetError : public std::runtime_error {
 public:
  DataSetError(Fault fault, std::string path, std::uint64_t offset, int error_number = 0, int column_count = 0);

  Fault fault() const { return fault_; }
  const std::string& path() const { return path_; }
  // The byte of the file where it was found: for a refused read the first
  // byte asked for, for a column count the count's first byte, else how far
  // the reading had got.
  std::uint64_t offset() const { return offset_; }
  int error_number() const { return error_number_; }
  int column_count() const { return column_count_; }

 private:
  Fault fault_;
  std::string path_;
  std::uint64_t offset_;
  int error_number_;
  int column_count_;
};

}  // namespace dataset
