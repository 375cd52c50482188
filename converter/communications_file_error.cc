#include "converter/communications_file_error.h"

namespace cmnmake {
namespace {

// The MS-DOS numbers of a file that is protected, and of one opened against
// the sharing mode of another.
constexpr int kDosAccessDenied = 5;
constexpr int kDosSharingViolation = 32;

}  // namespace

FileError file_error_of(const communications::WriteFailure& failure) {
  using Fault = communications::WriteFailure::Fault;
  const std::string& name = failure.name();
  switch (failure.fault()) {
    case Fault::create_refused: return system_refusal(failure.error_number(), failure.path(), name, "CREATE");
    case Fault::same_file_as_input:
      return FileError(ErrorKind::protected_file, kCodeSystemBase + kDosAccessDenied, name,
                       "CREATE, SAME FILE AS THE DATA SET");
    case Fault::in_use:
      return FileError(kind_for_dos_number(kDosSharingViolation), kCodeSystemBase + kDosSharingViolation, name,
                       "CREATE, IN USE BY ANOTHER RUN");
    // Every refused write is a full device: whether the disk, a quota or a
    // file-size limit stopped it, the lines did not fit.
    case Fault::write_refused:
      return FileError(ErrorKind::device_full, kCodeDeviceFull, name,
                       "WRITE AT BYTE " + std::to_string(failure.at_byte()));
    case Fault::close_refused:
    case Fault::stopped: break;
  }
  return FileError(ErrorKind::device_full, kCodeDeviceFull, name, "CLOSE");
}

}  // namespace cmnmake
