#include "converter/file_error.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <utility>

namespace cmnmake {

namespace {

// MS-DOS numbers used below.
constexpr int kDosFileNotFound = 2;
constexpr int kDosPathNotFound = 3;
constexpr int kDosTooManyOpenFiles = 4;
constexpr int kDosAccessDenied = 5;
constexpr int kDosInsufficientMemory = 8;
constexpr int kDosInvalidDrive = 15;
constexpr int kDosGeneralFailure = 31;

// This system's errors as the MS-DOS file functions would have numbered them.
// A directory opened as a file was "access denied" there; errors with no
// counterpart are the "general failure" of a device.
constexpr std::array<std::pair<int, int>, 16> kDosNumberOfErrno = {{
    {ENOENT, kDosFileNotFound},
    {ENOTDIR, kDosPathNotFound},
    {ENAMETOOLONG, kDosPathNotFound},
    {ELOOP, kDosPathNotFound},
    {EMFILE, kDosTooManyOpenFiles},
    {ENFILE, kDosTooManyOpenFiles},
    {EACCES, kDosAccessDenied},
    {EPERM, kDosAccessDenied},
    {EROFS, kDosAccessDenied},
    {EISDIR, kDosAccessDenied},
    {ETXTBSY, kDosAccessDenied},
    {EBUSY, kDosAccessDenied},
    {ENXIO, kDosInvalidDrive},
    {ENODEV, kDosInvalidDrive},
    {ENOMEM, kDosInsufficientMemory},
    {EIO, kDosGeneralFailure},
}};

// True when the directory part of `path` is missing (or is not a directory).
bool directory_part_missing(std::string_view path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string_view::npos) return false;
  std::string directory(path.substr(0, slash == 0 ? 1 : slash));
  struct stat info;
  return stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode);
}

}  // namespace

std::string_view kind_text(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::operation: return "Operation";
    case ErrorKind::file_system: return "File system";
    case ErrorKind::file_name: return "File name";
    case ErrorKind::device_full: return "Device full";
    case ErrorKind::unknown_device: return "Unknown device";
    case ErrorKind::file_not_found: return "File not found";
    case ErrorKind::protected_file: return "Protected file";
    case ErrorKind::data_format: return "Data format";
    case ErrorKind::blocking: return "Blocking";
  }
  return "File system";
}

FileError::FileError(ErrorKind kind, int code, std::string file_name, std::string place)
    : std::runtime_error(std::string(kind_text(kind)) + " error in file " + file_name),
      kind_(kind),
      code_(code),
      file_name_(std::move(file_name)),
      place_(std::move(place)) {}

int dos_error_number(int errno_value, std::string_view path) {
  if (errno_value == ENOENT && directory_part_missing(path)) return kDosPathNotFound;
  for (const auto& [from, to] : kDosNumberOfErrno)
    if (from == errno_value) return to;
  return kDosGeneralFailure;
}

ErrorKind kind_for_dos_number(int dos_number) {
  switch (dos_number) {
    case 1: return ErrorKind::operation;
    case 2:
    case 3: return ErrorKind::file_not_found;
    case 5: return ErrorKind::protected_file;
    case 11:
    case 13: return ErrorKind::data_format;
    case 15: return ErrorKind::unknown_device;
    default: return ErrorKind::file_system;
  }
}

FileError system_refusal(int errno_value, std::string_view path, std::string file_name, std::string place) {
  // A disk too full to hold even a new directory entry is the same trouble as
  // a write that does not fit, and the user is told so in the same words.
  if (errno_value == ENOSPC || errno_value == EDQUOT)
    return FileError(ErrorKind::device_full, kCodeDeviceFull, std::move(file_name), std::move(place));
  int dos = dos_error_number(errno_value, path);
  return FileError(kind_for_dos_number(dos), kCodeSystemBase + dos, std::move(file_name), std::move(place));
}

}  // namespace cmnmake
