#include "record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "file_error.h"

namespace cmnmake {

RecordFile::~RecordFile() {
  if (fd_ >= 0) close(fd_);
}

void RecordFile::open_record_file(const std::string& path, const std::string& file_name) {
  path_ = path;
  file_name_ = file_name;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw system_refusal(errno, path, file_name, "OPEN");
  fd_ = fd;
  struct stat info;
  if (fstat(fd_, &info) != 0) throw system_refusal(errno, path, file_name, "OPEN");
  if (S_ISDIR(info.st_mode)) throw system_refusal(EISDIR, path, file_name, "OPEN");
  identity_ = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
  std::uint8_t mark = 0;
  if (read_bytes(&mark, 1) != 1 || mark != kFileMark)
    throw FileError(ErrorKind::blocking, kCodeNoFileMark, file_name, "OPEN, FILE MARK");
}

bool RecordFile::refill() {
  consumed_ += buffer_length_;
  buffer_position_ = 0;
  buffer_length_ = 0;
  for (;;) {
    ssize_t got = read(fd_, buffer_.data(), buffer_.size());
    if (got > 0) {
      buffer_length_ = static_cast<std::size_t>(got);
      return true;
    }
    if (got == 0) return false;
    if (errno != EINTR) throw system_refusal(errno, path_, file_name_, "READ AT BYTE " + std::to_string(consumed_));
  }
}

std::size_t RecordFile::read_bytes(std::uint8_t* destination, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    if (buffer_position_ == buffer_length_ && !refill()) break;
    std::size_t chunk = std::min(n - done, buffer_length_ - buffer_position_);
    std::memcpy(destination + done, buffer_.data() + buffer_position_, chunk);
    buffer_position_ += chunk;
    done += chunk;
  }
  return done;
}

// A last block never holds more than a full one, so one block buffer serves both.
static_assert(kLeadLastBlockMax == kBlockDataSize);

ReadStatus RecordFile::read_block() {
  // Mostly the whole block lies in the buffer and is read where it lies.
  const std::size_t available = buffer_length_ - buffer_position_;
  if (available >= kBlockDataSize + 2) {
    const std::uint8_t* at = buffer_.data() + buffer_position_;
    const std::uint8_t lead = at[0];
    if (lead == kLeadFinalMark) {
      ++buffer_position_;
      return ReadStatus::end_of_data;
    }
    if (lead >= kLeadFirstDamaged) {
      ++buffer_position_;
      return ReadStatus::bad_lead_byte;
    }
    block_continues_ = lead == kLeadFullBlock;
    block_length_ = block_continues_ ? kBlockDataSize : lead;
    block_position_ = 0;
    block_data_ = at + 1;
    buffer_position_ += block_length_ + 2;
    return ReadStatus::ok;
  }

  std::uint8_t lead = 0;
  // No byte where a lead byte is due counts as the final mark.
  if (read_bytes(&lead, 1) == 0) return ReadStatus::end_of_data;
  if (lead == kLeadFinalMark) return ReadStatus::end_of_data;
  if (lead >= kLeadFirstDamaged) return ReadStatus::bad_lead_byte;
  block_continues_ = lead == kLeadFullBlock;
  block_length_ = block_continues_ ? kBlockDataSize : lead;
  block_position_ = 0;
  block_data_ = block_.data();
  // A block cut short by the end of the file ends the data set here, so that
  // bytes of no meaning never reach a row.
  if (read_bytes(block_.data(), block_length_) != block_length_) return ReadStatus::end_of_data;
  // The trail byte is not checked, only required to be there.
  std::uint8_t trail = 0;
  if (read_bytes(&trail, 1) != 1) return ReadStatus::end_of_data;
  return ReadStatus::ok;
}

ReadStatus RecordFile::begin_record() { return read_block(); }

ReadStatus RecordFile::take_bytes(std::size_t n, std::uint8_t* destination) {
  while (n > 0) {
    if (block_position_ == block_length_) {
      if (!block_continues_) return ReadStatus::record_too_short;
      ReadStatus status = read_block();
      if (status != ReadStatus::ok) return status;
      continue;
    }
    std::size_t chunk = std::min(n, block_length_ - block_position_);
    std::memcpy(destination, block_data_ + block_position_, chunk);
    block_position_ += chunk;
    destination += chunk;
    n -= chunk;
  }
  return ReadStatus::ok;
}

ReadStatus RecordFile::end_record() {
  while (block_continues_) {
    ReadStatus status = read_block();
    if (status != ReadStatus::ok) return status;
  }
  block_position_ = block_length_;
  return ReadStatus::ok;
}

}  // namespace cmnmake
