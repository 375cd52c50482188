#pragma once
// The data set's container: a file mark, then records cut into blocks.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "file_identity.h"
#include "record_format.h"

namespace cmnmake {

class RecordFile {
 public:
  RecordFile() = default;
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  // Opens `path` and reads the file mark; a refusal, an empty file or a wrong
  // first byte throws FileError naming `file_name`.
  void open_record_file(const std::string& path, const std::string& file_name);

  // Reads the first block of the next record.
  ReadStatus begin_record();
  // Copies the record's next n bytes, crossing into its further blocks.
  ReadStatus take_bytes(std::size_t n, std::uint8_t* destination);
  // Passes over what is left of the record.
  ReadStatus end_record();

  // Bytes of the file consumed so far, for the location of a report.
  std::uint64_t offset() const { return consumed_ + buffer_position_; }
  const std::string& file_name() const { return file_name_; }
  const FileIdentity& identity() const { return identity_; }

 private:
  ReadStatus read_block();
  // Up to n bytes from the file; fewer only at its end.
  std::size_t read_bytes(std::uint8_t* destination, std::size_t n);
  bool refill();

  int fd_ = -1;
  std::string path_;
  std::string file_name_;
  FileIdentity identity_;

  std::array<std::uint8_t, 1 << 16> buffer_{};
  std::size_t buffer_position_ = 0;
  std::size_t buffer_length_ = 0;
  std::uint64_t consumed_ = 0;  // file bytes before the buffer's first

  std::array<std::uint8_t, kBlockDataSize> block_{};
  // The current block's data: in buffer_ while the buffer holds the whole
  // block (it is not refilled before the next block), else copied to block_.
  const std::uint8_t* block_data_ = block_.data();
  std::size_t block_length_ = 0;
  std::size_t block_position_ = 0;
  bool block_continues_ = false;
};

}  // namespace cmnmake
