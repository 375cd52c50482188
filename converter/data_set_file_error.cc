/*
 * Turns a fault found while opening or reading a data set into the error that the run reports.
 * Refusals by the system pass on their errno and path, from which the code is worked out; faults
 * in the content get fixed codes.
 */
#include "converter/data_set_file_error.h"

namespace cmnmake {

FileError file_error_of(const dataset::DataSetError& error, const std::string& file_name) {
  const std::string at_byte = std::to_string(error.offset());
  switch (error.fault()) {
    case dataset::Fault::open_refused: return system_refusal(error.error_number(), error.path(), file_name, "OPEN");
    case dataset::Fault::read_refused:
    case dataset::Fault::write_refused:
    case dataset::Fault::stopped:
      return system_refusal(error.error_number(), error.path(), file_name, "READ AT BYTE " + at_byte);
    case dataset::Fault::no_file_mark:
      return FileError(ErrorKind::blocking, kCodeNoFileMark, file_name, "OPEN, FILE MARK");
    case dataset::Fault::bad_lead_byte:
      return FileError(ErrorKind::blocking, kCodeBadLeadByte, file_name, "HEADER, BYTE " + at_byte);
    case dataset::Fault::record_too_short:
      return FileError(ErrorKind::operation, kCodeRecordTooShort, file_name, "HEADER, BYTE " + at_byte);
    // Leaves for the return below the switch, which also gives the function a result for a value
    // that is none of the enumerators.
    case dataset::Fault::end_inside_header: break;
    case dataset::Fault::column_count_out_of_range:
      return FileError(ErrorKind::data_format, kCodeColumnCountOutOfRange, file_name,
                       "HEADER, COLUMN COUNT " + std::to_string(error.column_count()));
  }
  return FileError(ErrorKind::operation, kCodeEndInsideHeader, file_name, "HEADER, BYTE " + at_byte);
}

}  // namespace cmnmake
