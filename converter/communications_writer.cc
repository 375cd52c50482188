/*
 * Builds the lines of the communications file in a memory buffer and writes them out in large
 * pieces. After the file is opened, each line writer gets room from reserve, fills it through a
 * local pointer, lets end_line record where the line stops, and moves used_ forward last. flush
 * empties the buffer and, when a write is refused, uses the recorded line ends to cut a regular
 * file back to whole lines. close_communications_file reports a failed last write, which the
 * destructor can only swallow.
 */
#include "communications_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "file_error.h"
#include "integer_field.h"
#include "value_field.h"

namespace cmnmake {

namespace {

constexpr int kItemsPerLine = 4;
constexpr std::size_t kLongestLine = 40 + 2;
// One row line plus its value lines, rounded up: 60 columns give 1 + 63 / 4 = 16 lines.
constexpr std::size_t kMaxLinesPerRow = 1 + (dataset::kMaxColumns + kItemsPerLine - 1) / kItemsPerLine;

}  // namespace

CommunicationsWriter::CommunicationsWriter() : buffer_(kBufferSize) {
  // The shortest line is a blank and CR LF.
  line_ends_.reserve(kBufferSize / 3 + 1);
}

CommunicationsWriter::~CommunicationsWriter() {
  if (fd_ < 0) return;
  try {
    if (!failed_) flush();
  } catch (...) {
    // Whatever could be kept is kept; the caller already reported its own failure.
  }
  close(fd_);
}

void CommunicationsWriter::open_communications_file(const std::string& path, const std::string& file_name,
                                                    std::optional<cmn::FileIdentity> must_differ) {
  path_ = path;
  file_name_ = file_name;
  // Not O_TRUNC: the data set itself must be recognised before it is emptied.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) throw system_refusal(errno, path, file_name, "CREATE");
  struct stat info;
  if (fstat(fd, &info) != 0) {
    int error = errno;
    close(fd);
    throw system_refusal(error, path, file_name, "CREATE");
  }
  // Device and inode are compared because two different paths can lead to the same file. This has
  // to come before ftruncate, which would destroy the data set.
  if (must_differ && *must_differ == cmn::FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                                                  static_cast<std::uint64_t>(info.st_ino)}) {
    close(fd);
    throw FileError(ErrorKind::protected_file, kCodeSystemBase + 5, file_name, "CREATE, SAME FILE AS THE DATA SET");
  }
  regular_file_ = S_ISREG(info.st_mode);
  // Only a regular file is emptied; a terminal or pipe has no length to cut.
  if (regular_file_ && ftruncate(fd, 0) != 0) {
    int error = errno;
    close(fd);
    throw system_refusal(error, path, file_name, "CREATE");
  }
  // Set only once every check has passed, so after a refused open the destructor and the close
  // find nothing to do.
  fd_ = fd;
}

// Does not advance used_; the caller does that after its lines are complete. The room is not
// checked again after the flush, so n must not exceed the buffer size.
char* CommunicationsWriter::reserve(std::size_t n) {
  if (buffer_.size() - used_ < n) flush();
  return buffer_.data() + used_;
}

void CommunicationsWriter::end_line(char*& p) {
  *p++ = '\r';
  *p++ = '\n';
  // The offset just past the LF, counted from the start of the buffer and not of the file.
  line_ends_.push_back(static_cast<std::uint32_t>(p - buffer_.data()));
}

void CommunicationsWriter::flush() {
  std::size_t done = 0;
  while (done < used_) {
    ssize_t wrote = write(fd_, buffer_.data() + done, used_ - done);
    if (wrote > 0) {
      done += static_cast<std::size_t>(wrote);
      continue;
    }
    if (wrote < 0 && errno == EINTR) continue;
    // Every refusal is reported as a full device: whether the disk, a quota
    // or a file size limit stopped it, the lines did not fit.
    failed_ = true;
    // Must run before used_ and line_ends_ are cleared, as it works from both.
    keep_complete_lines(flushed_ + done);
    std::uint64_t at = flushed_ + done;
    used_ = 0;
    line_ends_.clear();
    throw FileError(ErrorKind::device_full, kCodeDeviceFull, file_name_, "WRITE AT BYTE " + std::to_string(at));
  }
  flushed_ += used_;
  used_ = 0;
  line_ends_.clear();
}

void CommunicationsWriter::keep_complete_lines(std::uint64_t bytes_on_disk) {
  if (!regular_file_ || bytes_on_disk == flushed_ + used_) return;
  // A write cut off inside a line leaves a piece of it; the file must end
  // after the last whole line instead.
  auto in_buffer = static_cast<std::uint32_t>(bytes_on_disk - flushed_);
  // Finds the last line end at or before the cut. With flushed_ 1000, line ends 42 and 84 and 1050
  // bytes on disk, in_buffer is 50 and the file is cut to 1042. If no line end was reached, it is
  // cut to flushed_, which is itself a line boundary.
  auto after = std::upper_bound(line_ends_.begin(), line_ends_.end(), in_buffer);
  std::uint64_t keep = flushed_ + (after == line_ends_.begin() ? 0 : *(after - 1));
  if (keep != bytes_on_disk) {
    int ignored = ftruncate(fd_, static_cast<off_t>(keep));
    (void)ignored;
  }
}

void CommunicationsWriter::write_header_line(std::int16_t row_count, std::int16_t column_count) {
  char* p = reserve(kLongestLine);
  write_integer_field(row_count, 5, p);
  p[5] = ' ';
  write_integer_field(column_count, 3, p + 6);
  p += 9;
  end_line(p);
  used_ = static_cast<std::size_t>(p - buffer_.data());
}

void CommunicationsWriter::write_label_lines(const std::array<char, dataset::kLabelSize>* labels, int column_count) {
  // The test for first == 0 gives one pass even with no columns, which writes a line holding a
  // single blank.
  for (int first = 0; first == 0 || first < column_count; first += kItemsPerLine) {
    char* p = reserve(kLongestLine);
    int last = std::min(first + kItemsPerLine, column_count);
    for (int c = first; c < last; ++c) {
      *p++ = ' ';
      std::memcpy(p, labels[c].data(), dataset::kLabelSize);
      p += dataset::kLabelSize;
    }
    // A line with fewer than four items ends in an extra blank: six columns give a line of four,
    // then a line of two and the blank.
    if (last - first < kItemsPerLine) *p++ = ' ';
    end_line(p);
    used_ = static_cast<std::size_t>(p - buffer_.data());
  }
}

void CommunicationsWriter::write_row_lines(std::int16_t row_number, const char* identifier, std::int32_t first_integer,
                                           std::int32_t second_integer, const float* values, const char* qualifiers,
                                           int column_count) {
  // The row line and its value lines go into the buffer together.
  char* p = reserve(kLongestLine * kMaxLinesPerRow);
  write_integer_field(row_number, 5, p);
  p[5] = ' ';
  std::memcpy(p + 6, identifier, 8);
  p[14] = ' ';
  std::memcpy(p + 15, identifier + 8, 8);
  write_integer_field(first_integer, 8, p + 23);
  p[31] = ' ';
  write_integer_field(second_integer, 8, p + 32);
  p += 40;
  end_line(p);
  for (int first = 0; first == 0 || first < column_count; first += kItemsPerLine) {
    int last = std::min(first + kItemsPerLine, column_count);
    for (int c = first; c < last; ++c) {
      *p++ = ' ';
      write_value_field(values[c], p);
      p += kValueFieldWidth;
      *p++ = qualifiers[c];
    }
    if (last - first < kItemsPerLine) *p++ = ' ';
    end_line(p);
  }
  // Moved only after the whole row is built, so a flush never finds half a row in the buffer.
  used_ = static_cast<std::size_t>(p - buffer_.data());
}

void CommunicationsWriter::close_communications_file() {
  if (fd_ < 0) return;
  int fd = fd_;
  try {
    if (!failed_) flush();
  } catch (...) {
    // Cleared before the exception leaves, so that the destructor does not close the same
    // descriptor again.
    fd_ = -1;
    close(fd);
    throw;
  }
  fd_ = -1;
  if (close(fd) != 0 && errno != EINTR && !failed_)
    throw FileError(ErrorKind::device_full, kCodeDeviceFull, file_name_, "CLOSE");
}

}  // namespace cmnmake
