#include "communications/communications_writer.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/integer_field.h"
#include "common/interruptible_io.h"
#include "communications/communications_format.h"
#include "communications/value_field.h"

namespace communications {

namespace {

constexpr std::size_t kLongestLineWithEnd = kLongestLine + kLineEndSize;
constexpr std::size_t kMaxLinesPerRow = 1 + (dataset::kMaxColumns + kItemsPerLine - 1) / kItemsPerLine;

static_assert(kLabelWidth == dataset::kLabelSize);
static_assert(2 * kIdentifierHalfWidth == dataset::kIdentifierSize);

}  // namespace

// The line ends are written before they are read: only the pages they reach
// are touched, a few kilobytes where lines are of the usual length.
CommunicationsWriter::CommunicationsWriter() : buffer_(kBufferSize), line_ends_(new std::uint32_t[kMostLineEnds]) {}

CommunicationsWriter::~CommunicationsWriter() {
  if (!fd_) return;
  try {
    if (!failed_) flush();
  } catch (...) {
    // Whatever could be kept is kept; the caller already reported its own failure.
  }
}

void CommunicationsWriter::open_communications_file(const std::string& path, const std::string& file_name,
                                                    std::optional<cmn::FileIdentity> must_differ) {
  path_ = path;
  file_name_ = file_name;
  // Not O_TRUNC: the data set itself, or a file another run is writing, must
  // be recognised before it is emptied. A FIFO without a reader keeps the
  // open waiting; a stop request ends it.
  cmn::UniqueFd fd(cmn::open_interruptible(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
  if (!fd && errno == EINTR) throw WriteFailure(WriteFailure::Fault::stopped, EINTR, path, file_name);
  if (!fd) throw WriteFailure(WriteFailure::Fault::create_refused, errno, path, file_name);
  struct stat info;
  if (fstat(fd.get(), &info) != 0) throw WriteFailure(WriteFailure::Fault::create_refused, errno, path, file_name);
  if (must_differ && *must_differ == cmn::FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                                                       static_cast<std::uint64_t>(info.st_ino)})
    throw WriteFailure(WriteFailure::Fault::same_file_as_input, 0, path, file_name);
  // Two runs writing one file would interleave their rows; the second is
  // refused as MS-DOS refused a file shared against its mode. A file system
  // without locks is written unlocked.
  if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
    throw WriteFailure(WriteFailure::Fault::in_use, 0, path, file_name);
  regular_file_ = S_ISREG(info.st_mode);
  if (regular_file_ && ftruncate(fd.get(), 0) != 0)
    throw WriteFailure(WriteFailure::Fault::create_refused, errno, path, file_name);
  fd_ = std::move(fd);
}

char* CommunicationsWriter::reserve(std::size_t n) {
  if (buffer_.size() - used_ < n) flush();
  return buffer_.data() + used_;
}

inline char* CommunicationsWriter::end_line(char* p) {
  std::memcpy(p, kLineEnd, kLineEndSize);
  p += kLineEndSize;
  line_ends_[line_end_count_++] = static_cast<std::uint32_t>(p - buffer_.data());
  return p;
}

void CommunicationsWriter::flush() {
  // A regular file never keeps a write waiting: no wait for a stop around it.
  const cmn::IoResult wrote = regular_file_ ? cmn::write_all_to_regular_file(fd_.get(), buffer_.data(), used_)
                                            : cmn::write_all(fd_.get(), buffer_.data(), used_);
  if (wrote.stopped()) {
    // Kept for the flush at the close: those lines are rows the counter showed.
    drop_written(wrote.bytes);
    throw WriteFailure(WriteFailure::Fault::stopped, EINTR, path_, file_name_, flushed_);
  }
  if (wrote.error != 0) {
    failed_ = true;
    const std::uint64_t at = flushed_ + wrote.bytes;
    keep_complete_lines(at);
    used_ = 0;
    line_end_count_ = 0;
    throw WriteFailure(WriteFailure::Fault::write_refused, wrote.error, path_, file_name_, at);
  }
  flushed_ += used_;
  used_ = 0;
  line_end_count_ = 0;
}

void CommunicationsWriter::drop_written(std::size_t bytes) {
  std::memmove(buffer_.data(), buffer_.data() + bytes, used_ - bytes);
  used_ -= bytes;
  flushed_ += bytes;
  std::uint32_t* const ends = line_ends_.get();
  std::uint32_t* const written = std::upper_bound(ends, ends + line_end_count_, static_cast<std::uint32_t>(bytes));
  std::uint32_t* kept = ends;
  for (const std::uint32_t* end = written; end != ends + line_end_count_; ++end)
    *kept++ = *end - static_cast<std::uint32_t>(bytes);
  line_end_count_ = static_cast<std::size_t>(kept - ends);
}

void CommunicationsWriter::keep_complete_lines(std::uint64_t bytes_on_disk) {
  if (!regular_file_ || bytes_on_disk == flushed_ + used_) return;
  // A write cut off inside a line leaves a piece of it; the file must end
  // after the last whole line instead.
  auto in_buffer = static_cast<std::uint32_t>(bytes_on_disk - flushed_);
  const std::uint32_t* const ends = line_ends_.get();
  const std::uint32_t* const after = std::upper_bound(ends, ends + line_end_count_, in_buffer);
  std::uint64_t keep = flushed_ + (after == ends ? 0 : *(after - 1));
  if (keep != bytes_on_disk) {
    int ignored = ftruncate(fd_.get(), static_cast<off_t>(keep));
    (void)ignored;
  }
}

void CommunicationsWriter::write_header_line(std::int16_t row_count, std::int16_t column_count) {
  char* p = reserve(kLongestLineWithEnd);
  cmn::write_integer_field(row_count, kRowCountWidth, p);
  p[kColumnCountStart - 1] = ' ';
  cmn::write_integer_field(column_count, kColumnCountWidth, p + kColumnCountStart);
  p += kHeaderLineWidth;
  p = end_line(p);
  used_ = static_cast<std::size_t>(p - buffer_.data());
}

void CommunicationsWriter::write_label_lines(const std::array<char, dataset::kLabelSize>* labels, int column_count) {
  for (int first = 0; first == 0 || first < column_count; first += kItemsPerLine) {
    char* p = reserve(kLongestLineWithEnd);
    int last = std::min(first + kItemsPerLine, column_count);
    for (int c = first; c < last; ++c) {
      *p++ = ' ';
      std::memcpy(p, labels[c].data(), kLabelWidth);
      p += kLabelWidth;
    }
    if (last - first < kItemsPerLine) *p++ = ' ';
    p = end_line(p);
    used_ = static_cast<std::size_t>(p - buffer_.data());
  }
}

void CommunicationsWriter::write_row_lines(std::int16_t row_number, const char* identifier, std::int32_t first_integer,
                                           std::int32_t second_integer, const float* values, const char* qualifiers,
                                           int column_count) {
  // The row line and its value lines go into the buffer together.
  char* p = reserve(kLongestLineWithEnd * kMaxLinesPerRow);
  cmn::write_integer_field(row_number, kRowNumberWidth, p);
  p[kIdentifierFirstHalfStart - 1] = ' ';
  std::memcpy(p + kIdentifierFirstHalfStart, identifier, kIdentifierHalfWidth);
  p[kIdentifierSecondHalfStart - 1] = ' ';
  std::memcpy(p + kIdentifierSecondHalfStart, identifier + kIdentifierHalfWidth, kIdentifierHalfWidth);
  cmn::write_integer_field(first_integer, kRowIntegerWidth, p + kFirstIntegerStart);
  p[kSecondIntegerStart - 1] = ' ';
  cmn::write_integer_field(second_integer, kRowIntegerWidth, p + kSecondIntegerStart);
  p += kRowLineWidth;
  p = end_line(p);
  // Full lines have a fixed shape, so their four items are made without a
  // loop test between them.
  const int full_lines = column_count / kItemsPerLine;
  for (int line = 0; line < full_lines; ++line) {
    for (int j = 0; j < kItemsPerLine; ++j) {
      p[value_start(j) - 1] = ' ';
      write_value_field(values[j], p + value_start(j));
      p[qualifier_column(j)] = qualifiers[j];
    }
    values += kItemsPerLine;
    qualifiers += kItemsPerLine;
    p = end_line(p + kFullValueLineWidth);
  }
  const int rest = column_count - full_lines * kItemsPerLine;
  if (rest != 0 || column_count <= 0) {
    for (int c = 0; c < rest; ++c) {
      *p++ = ' ';
      write_value_field(values[c], p);
      p += kValueFieldWidth;
      *p++ = qualifiers[c];
    }
    *p++ = ' ';
    p = end_line(p);
  }
  used_ = static_cast<std::size_t>(p - buffer_.data());
}

void CommunicationsWriter::close_communications_file() {
  if (!fd_) return;
  try {
    if (!failed_) flush();
  } catch (...) {
    // Closed on every way out; a second stop request during this last wait
    // gives up the lines still unwritten.
    fd_.reset();
    throw;
  }
  if (!fd_.close() && errno != EINTR && !failed_)
    throw WriteFailure(WriteFailure::Fault::close_refused, errno, path_, file_name_, flushed_);
}

}  // namespace communications
