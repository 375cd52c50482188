#pragma once
// A refused or failed file operation, carrying everything its report shows.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "dataset/record_format.h"

namespace cmnmake {

// Kind numbers and texts of the file error report.
enum class ErrorKind : std::uint16_t {
  operation = 3,
  file_system = 4,
  file_name = 7,
  device_full = 8,
  unknown_device = 9,
  file_not_found = 10,
  protected_file = 11,
  data_format = 14,
  blocking = 18,
};

std::string_view kind_text(ErrorKind kind);

// Codes of the failures that do not come from the system's own numbering.
inline constexpr int kCodeBadFileName = 1027;
inline constexpr int kCodeDeviceFull = 1028;
inline constexpr int kCodeSystemBase = 1030;  // plus the MS-DOS error number
inline constexpr int kCodeRecordTooShort = dataset::damage_code(dataset::ReadStatus::record_too_short);
inline constexpr int kCodeBadLeadByte = dataset::damage_code(dataset::ReadStatus::bad_lead_byte);
inline constexpr int kCodeNoFileMark = 1263;
inline constexpr int kCodeEndInsideHeader = 1298;
// A column count outside 0..60. 1043 is the base plus 13, the MS-DOS "invalid
// data" number, so the code and its kind "Data format" follow the same rule as
// every other refusal.
inline constexpr int kCodeColumnCountOutOfRange = 1043;

class FileError : public std::runtime_error {
 public:
  FileError(ErrorKind kind, int code, std::string file_name, std::string place);

  ErrorKind kind() const { return kind_; }
  int code() const { return code_; }
  const std::string& file_name() const { return file_name_; }
  // Where it happened, in the words of the report's location line.
  const std::string& place() const { return place_; }

 private:
  ErrorKind kind_;
  int code_;
  std::string file_name_;
  std::string place_;
};

// The MS-DOS error number standing for this system's errno; `path` tells a
// missing directory of the path (3) from a missing file (2).
int dos_error_number(int errno_value, std::string_view path);

// The kind that an MS-DOS error number is reported as.
ErrorKind kind_for_dos_number(int dos_number);

// A refusal by the system when `path` was opened or read.
FileError system_refusal(int errno_value, std::string_view path, std::string file_name, std::string place);

}  // namespace cmnmake
