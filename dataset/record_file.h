#pragma once
// Reads the data set's container: a file mark, then records cut into blocks.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/file_identity.h"
#include "common/unique_fd.h"
#include "dataset/record_format.h"

namespace dataset {

class RecordFile {
 public:
  RecordFile() = default;
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  // Opens `path` and reads the file mark. A refusal, a folder, an empty file
  // or a wrong first byte throws DataSetError.
  void open_record_file(const std::string& path);

  // Reads the first block of the next record.
  ReadStatus begin_record();
  // Copies the record's next n bytes, crossing into its further blocks.
  ReadStatus take_bytes(std::size_t n, std::uint8_t* destination);
  // Passes over what is left of the record.
  ReadStatus end_record();
  // The bytes end_record passed over, those of every block it read included.
  std::size_t bytes_passed_over() const { return passed_over_; }

  // Bytes of the file consumed so far: where the next byte would come from.
  std::uint64_t offset() const { return consumed_ + buffer_position_; }
  const std::string& path() const { return path_; }
  const cmn::FileIdentity& identity() const { return identity_; }

 private:
  ReadStatus read_block();
  // Up to n bytes from the file; fewer only at its end.
  std::size_t read_bytes(std::uint8_t* destination, std::size_t n);
  bool refill();

  cmn::UniqueFd fd_;
  std::string path_;
  cmn::FileIdentity identity_;
  bool regular_ = false;  // a read never waits, for a stop or for a writer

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
  std::size_t passed_over_ = 0;
};

}  // namespace dataset
