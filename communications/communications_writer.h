#pragma once
// Writes the communications file: the header line, the label lines and, per
// row, the row line and its value lines, through one output buffer.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/file_identity.h"
#include "common/unique_fd.h"
#include "communications/write_failure.h"
#include "dataset/record_format.h"

namespace communications {

class CommunicationsWriter {
 public:
  CommunicationsWriter();
  // Keeps the complete lines written so far if close was never reached.
  ~CommunicationsWriter();
  CommunicationsWriter(const CommunicationsWriter&) = delete;
  CommunicationsWriter& operator=(const CommunicationsWriter&) = delete;

  // Creates `path`, emptying an existing file, unless it is `must_differ`
  // (the data set being read). Failures throw WriteFailure, which carries
  // `file_name`, the name the caller's messages give the file.
  void open_communications_file(const std::string& path, const std::string& file_name,
                                std::optional<cmn::FileIdentity> must_differ = std::nullopt);

  void write_header_line(std::int16_t row_count, std::int16_t column_count);
  void write_label_lines(const std::array<char, dataset::kLabelSize>* labels, int column_count);
  void write_row_lines(std::int16_t row_number, const char* identifier, std::int32_t first_integer,
                       std::int32_t second_integer, const float* values, const char* qualifiers, int column_count);

  // Writes out the rest and closes. Every write throws WriteFailure when the
  // system refuses it, the file then ending after its last complete line; a
  // stop request that ends a wait to write throws it too (Fault::stopped),
  // with the lines not yet written kept for the close.
  void close_communications_file();
  bool is_open() const { return static_cast<bool>(fd_); }

 private:
  char* reserve(std::size_t n);
  char* end_line(char* p);
  void flush();
  // Forgets the first `bytes` of the buffer, written already.
  void drop_written(std::size_t bytes);
  void keep_complete_lines(std::uint64_t bytes_on_disk);

  // A write to a file costs the file system a fixed amount besides the copy;
  // at this size it is a small part of the run.
  static constexpr std::size_t kBufferSize = 1 << 18;
  // The shortest line is a blank and CR LF.
  static constexpr std::size_t kMostLineEnds = kBufferSize / 3 + 1;

  cmn::UniqueFd fd_;
  bool regular_file_ = false;
  bool failed_ = false;
  std::string path_;
  std::string file_name_;
  std::vector<char> buffer_;
  std::size_t used_ = 0;
  std::uint64_t flushed_ = 0;  // bytes of the file before the buffer
  // Buffer offsets just past each CR LF, for cutting a failed write back to
  // the last complete line; the first `line_end_count_` are the buffer's.
  std::unique_ptr<std::uint32_t[]> line_ends_;
  std::size_t line_end_count_ = 0;
};

}  // namespace communications
