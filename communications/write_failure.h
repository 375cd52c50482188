#pragma once
// Why the communications file could not be made or written. The writer tells
// what happened; the program that drives it words the report.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace communications {

class WriteFailure : public std::runtime_error {
 public:
  enum class Fault {
    create_refused,      // the system refused to create or empty it (error_number)
    same_file_as_input,  // the name reaches the data set being read
    in_use,              // another run holds its lock
    write_refused,       // a write was refused at at_byte (error_number); the complete lines stay
    close_refused,       // the close reported a failed last write
    stopped,             // a stop request ended a wait to open or to write
  };

  WriteFailure(Fault fault, int error_number, std::string path, std::string name, std::uint64_t at_byte = 0)
      : std::runtime_error("communications file " + name),
        fault_(fault),
        error_number_(error_number),
        path_(std::move(path)),
        name_(std::move(name)),
        at_byte_(at_byte) {}

  Fault fault() const { return fault_; }
  int error_number() const { return error_number_; }
  const std::string& path() const { return path_; }
  // What the caller's messages call the file.
  const std::string& name() const { return name_; }
  std::uint64_t at_byte() const { return at_byte_; }

 private:
  Fault fault_;
  int error_number_;
  std::string path_;
  std::string name_;
  std::uint64_t at_byte_;
};

}  // namespace communications
