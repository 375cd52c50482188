#include "dataset/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/interruptible_io.h"
#include "dataset/dataset_error.h"

namespace dataset {

void RecordFile::open_record_file(const std::string& path) {
  path_ = path;
  // A FIFO may keep the open waiting for its writer; a stop request ends it.
  fd_.reset(cmn::open_interruptible(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd_) throw DataSetError(errno == EINTR ? Fault::stopped : Fault::open_refused, path, 0, errno);
  struct stat info;
  if (fstat(fd_.get(), &info) != 0) throw DataSetError(Fault::open_refused, path, 0, errno);
  if (S_ISDIR(info.st_mode)) throw DataSetError(Fault::open_refused, path, 0, EISDIR);
  regular_ = S_ISREG(info.st_mode);
  identity_ = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
  std::uint8_t mark = 0;
  if (read_bytes(&mark, 1) != 1 || mark != kFileMark) throw DataSetError(Fault::no_file_mark, path, 0);
}

bool RecordFile::refill() {
  consumed_ += buffer_length_;
  buffer_position_ = 0;
  buffer_length_ = 0;
  const cmn::IoResult got = regular_ ? cmn::read_regular_file(fd_.get(), buffer_.data(), buffer_.size())
                                     : cmn::read_some(fd_.get(), buffer_.data(), buffer_.size());
  if (got.stopped()) throw DataSetError(Fault::stopped, path_, consumed_, got.error);
  if (got.error != 0) throw DataSetError(Fault::read_refused, path_, consumed_, got.error);
  buffer_length_ = got.bytes;
  return got.bytes > 0;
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
  if (available >= kBlockDataSize + kBlockFrameSize) {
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
    buffer_position_ += block_length_ + kBlockFrameSize;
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

ReadStatus RecordFile::begin_record() {
  passed_over_ = 0;
  return read_block();
}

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
  passed_over_ = block_length_ - block_position_;
  while (block_continues_) {
    ReadStatus status = read_block();
    if (status != ReadStatus::ok) return status;
    passed_over_ += block_length_;
  }
  block_position_ = block_length_;
  return ReadStatus::ok;
}

}  // namespace dataset
